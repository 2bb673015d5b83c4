#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "printer/pitch.h"

#include <sys/types.h>

namespace plat {

// The device-error numbers DOS gave for a printer.
enum class DeviceError : int { NotReady = 2, OutOfPaper = 9, WriteFault = 10, GeneralFailure = 12 };

// What a printer operation came to: done, refused by the system (an errno
// value), or a device error. The message names the printer and why.
struct PrinterStatus {
    enum class Kind { Ok, System, Device };
    Kind kind = Kind::Ok;
    int number = 0;  // System: errno; Device: the DeviceError number
    std::string message;

    bool ok() const { return kind == Kind::Ok; }
    static PrinterStatus success() { return {}; }
    static PrinterStatus system(int errnum, std::string message);
    static PrinterStatus device(DeviceError error, std::string message);
};

// The device error a failed printer write with this errno stands for.
DeviceError deviceErrorFor(int errnum);

// Whether CUPS takes this as a queue name: printable, no blank, / \ ? ' " or #, at most 127 bytes.
bool isQueueName(std::string_view name);

// Ends the printer commands running now (SIGTERM); safe in a signal handler.
void endPrinterCommands() noexcept;

// The printer on LPT1. The environment variable LPT1 says where it goes:
//   unset or empty   a text printer on the spooler's default queue
//   lp:QUEUE         a text printer on that queue
//   |COMMAND ARGS    that command (words split on blanks, no shell) reads the bytes
//   PATH             that device, or that file appended to
// A text printer reads the bytes as an Epson printer would (text_printer.h)
// and hands each job to `lp` as UTF-8 text at its pitch, which it keeps
// between runs (printer_state.h). Each open and close of a spooler or
// command printer is one job. Opening makes failed writes errors
// (waysOut::writeFailuresAreErrors), so a printer that stops reading is a
// write fault rather than the end of the program.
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
    // "printer LPT1 (...)", how messages name this printer.
    const std::string& name() const { return name_; }

    // Sends all the bytes to the device, or says why not.
    PrinterStatus write(std::string_view bytes);
    // Hands the job over and releases the port. A command's input is closed
    // and the command waited for: the job is printed only if it exited 0.
    PrinterStatus close();

private:
    PrinterPort() = default;
    static int aboveStdio(int fd);  // moves fd past 0-2, so a closed standard stream is never taken
    PrinterStatus fail(DeviceError error, const std::string& why) const;
    PrinterStatus openPath(const std::string& path);
    PrinterStatus openText(const std::string& queue);
    PrinterStatus closeText();
    PrinterStatus startCommand(const std::vector<std::string>& words);
    int awaitCommand();  // closes the command's input, gives its wait status or -1
    bool leftUnread();   // waits for the command to read all it was given or to go
    std::string commandOutcome(int waitStatus);
    void release() noexcept;

    std::string name_;
    std::string program_;   // a command printer's program, for messages
    PrinterStatus openStatus_;
    int fd_ = -1;           // the device or file, or the command's input
    pid_t child_ = -1;      // the command, while its job runs
    int childErr_ = -1;     // holds what the command wrote to its standard error
    bool jobLost_ = false;  // the command stopped reading before the job was handed over

    // A text printer's job, taken whole and printed at close.
    struct TextJob {
        std::string queue;  // empty: the default queue
        std::string statePath;
        PrinterPitch start;
        bool rewrite = false;  // the kept pitch made no sense
        std::string bytes;
    };
    std::optional<TextJob> text_;
};

}  // namespace plat
