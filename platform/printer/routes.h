#pragma once
// The routes of the printer port, one class each. A route's failures say
// what failed; the port puts the printer's name before them. Every step that
// waits for the printer waits with the step's Patience.
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "os/descriptor.h"
#include "os/process.h"
#include "patience.h"
#include "printer/pitch.h"
#include "printer/status.h"

namespace plat {

class PrinterRoute {
public:
    virtual ~PrinterRoute() = default;  // lets go quietly
    // Sends all the bytes on, or says why not.
    virtual PrinterStatus write(std::string_view bytes, Patience& patience) = 0;
    // Hands the job over; the route is done with then.
    virtual PrinterStatus close(Patience& patience) = 0;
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
    ~DeviceRoute() override;
    PrinterStatus write(std::string_view bytes, Patience& patience) override;
    PrinterStatus close(Patience& patience) override;

private:
    explicit DeviceRoute(Descriptor device) : device_(std::move(device)) {}
    Descriptor device_;      // does not block
    bool abandoned_ = false; // a write was given up on: what waits is dropped
};

// |COMMAND ARGS: the command reads the job on its standard input.
class CommandRoute final : public PrinterRoute {
public:
    // The command's words (parseSetting), looked for on PATH.
    static OpenedRoute start(const std::vector<std::string>& words);
    ~CommandRoute() override;
    PrinterStatus write(std::string_view bytes, Patience& patience) override;
    PrinterStatus close(Patience& patience) override;

private:
    CommandRoute() = default;
    // Waits for the command to read all it was given (or to go), closes its
    // input and waits for its end; given up on, it is ended.
    ProgramEnd awaitCommand(Patience& patience);
    Patience::Result awaitRead(Patience& patience);
    PrinterStatus gaveUp(Patience::Result stall, const Patience& patience);
    std::string commandOutcome(int waitStatus);

    std::string program_;  // for messages
    ChildProgram child_;
    Descriptor input_;     // the write end of the command's standard input; does not block
    Descriptor childErr_;  // holds what the command wrote to its standard error
    bool jobLost_ = false; // the command stopped reading before the job was handed over
};

// lp:QUEUE, or the default queue: an Epson text printer whose jobs go to the
// spooler as UTF-8 text, at the pitch it keeps between runs.
class SpoolerRoute final : public PrinterRoute {
public:
    // queue: "" for the default queue.
    static OpenedRoute open(const std::string& queue);
    PrinterStatus write(std::string_view bytes, Patience& patience) override;  // taken whole, printed at close
    PrinterStatus close(Patience& patience) override;

private:
    SpoolerRoute() = default;
    // Whether the spooler has the queue, asked of lpstat.
    PrinterStatus queueThere(Patience& patience) const;

    std::string queue_;
    std::string statePath_;
    PrinterPitch start_;
    bool rewrite_ = false;  // the kept pitch made no sense
    std::string bytes_;
};

}  // namespace plat
