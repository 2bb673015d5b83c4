#pragma once
#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "printer/printer_wait.h"
#include "printer/status.h"

namespace plat {

class PrinterRoute;

// The printer on LPT1. The environment variable LPT1 says where it goes
// (setting.h reads it):
//   unset, empty or blanks   a text printer on the spooler's default queue
//   lp:QUEUE                 a text printer on that queue
//   |COMMAND ARGS            that command (words split on blanks, no shell) reads the bytes
//   PATH                     that device, or that file appended to
// A text printer reads the bytes as an Epson printer would (epson.h) and
// hands each job to `lp` as UTF-8 text at its pitch, which it keeps between
// runs (pitch_store.h); a job of commands alone asks lpstat whether the
// queue is there. Each open and close of a spooler or command printer is
// one job. Opening makes failed writes errors
// (waysOut::writeFailuresAreErrors), so a printer that stops reading is a
// write fault rather than the end of the program. A printer that takes
// nothing is waited for as printer_wait.h says; given up on, it is not
// ready, and a command is ended.
class PrinterPort {
public:
    // Opens the printer LPT1 names now.
    static PrinterPort open();
    // Opens the printer a value of LPT1 names.
    static PrinterPort open(std::string_view setting);

    PrinterPort(PrinterPort&& other) noexcept;
    PrinterPort& operator=(PrinterPort&& other) noexcept;
    PrinterPort(const PrinterPort&) = delete;
    PrinterPort& operator=(const PrinterPort&) = delete;
    ~PrinterPort();  // closes quietly if still open

    // Ok, or why the open failed. A failed open stays pending: write and
    // close send nothing and give it again.
    const PrinterStatus& openStatus() const { return openStatus_; }
    // "printer LPT1 (...)", which starts every failure's message.
    const std::string& messagePrefix() const { return prefix_; }

    // Sends all the bytes to the device, or says why not.
    PrinterStatus write(std::string_view bytes, PrinterWait& wait = plainWait());
    // Hands the job over and releases the port. A command's input is closed
    // and the command waited for: the job is printed only if it exited 0.
    PrinterStatus close(PrinterWait& wait = plainWait());

private:
    explicit PrinterPort(std::string prefix);
    PrinterStatus named(PrinterStatus status) const;  // the prefix before a failure's message

    std::string prefix_;
    std::chrono::milliseconds timeout_;
    PrinterStatus openStatus_;
    std::unique_ptr<PrinterRoute> route_;  // until closed
};

}  // namespace plat
