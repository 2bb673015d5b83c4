#pragma once
// The routes of the printer port, one class each. A route's failures say
// what failed; the port puts the printer's name before them.
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "os/descriptor.h"
#include "os/process.h"
#include "printer/pitch.h"
#include "printer/status.h"

namespace plat {

class PrinterRoute {
public:
    virtual ~PrinterRoute() = default;  // lets go quietly
    // Sends all the bytes on, or says why not.
    virtual PrinterStatus write(std::string_view bytes) = 0;
    // Hands the job over; the route is done with then.
    virtual PrinterStatus close() = 0;
};

// A route, or why it could not be opened.
struct OpenedRoute {
    std::unique_ptr<PrinterRoute> route;
    PrinterStatus status;
};

// PATH: a device, or a file appended to.
class DeviceRoute final : public PrinterRoute {
public:
    static OpenedRoute open(const std::string& path);
    PrinterStatus write(std::string_view bytes) override;
    PrinterStatus close() override;

private:
    explicit DeviceRoute(Descriptor device) : device_(std::move(device)) {}
    Descriptor device_;
};

// |COMMAND ARGS: the command reads the job on its standard input.
class CommandRoute final : public PrinterRoute {
public:
    // What follows the bar: words split at blanks, without a shell.
    static OpenedRoute open(std::string_view commandLine);
    static OpenedRoute start(const std::vector<std::string>& words);
    ~CommandRoute() override;
    PrinterStatus write(std::string_view bytes) override;
    PrinterStatus close() override;

private:
    CommandRoute() = default;
    int awaitCommand();  // closes the command's input, gives its wait status or -1
    bool leftUnread();   // waits for the command to read all it was given or to go
    std::string commandOutcome(int waitStatus);

    std::string program_;  // for messages
    ChildProgram child_;
    Descriptor input_;     // the write end of the command's standard input
    Descriptor childErr_;  // holds what the command wrote to its standard error
    bool jobLost_ = false; // the command stopped reading before the job was handed over
};

// lp:QUEUE, or the default queue: an Epson text printer whose jobs go to the
// spooler as UTF-8 text, at the pitch it keeps between runs.
class SpoolerRoute final : public PrinterRoute {
public:
    // setting: "lp:QUEUE", or empty for the default queue.
    static OpenedRoute open(std::string_view setting);
    PrinterStatus write(std::string_view bytes) override;  // taken whole, printed at close
    PrinterStatus close() override;

private:
    SpoolerRoute() = default;
    std::string queue_;
    std::string statePath_;
    PrinterPitch start_;
    bool rewrite_ = false;  // the kept pitch made no sense
    std::string bytes_;
};

}  // namespace plat
