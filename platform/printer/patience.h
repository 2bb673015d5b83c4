#pragma once
// The waiting of one printer step: when the printer last made progress, how
// long it may make none (printerTimeout), and what the PrinterWait says.
#include <chrono>
#include <string>
#include <string_view>

#include "os/process.h"
#include "os/write_all.h"
#include "printer/printer_wait.h"
#include "printer/status.h"

namespace plat {

class Patience {
public:
    enum class Result { Ready, Cancelled, TimedOut };

    Patience(PrinterWait& wait, std::chrono::milliseconds limit);
    ~Patience() { wait_.moving(); }
    Patience(const Patience&) = delete;
    Patience& operator=(const Patience&) = delete;

    // The printer took something.
    void progressed();
    // Waits for fd to be ready for events, for at most recheck (for what a
    // poll cannot see; max: no limit but the timeout): Ready once it may be,
    // or the printer given up on.
    Result hold(int fd, short events, std::chrono::milliseconds recheck = std::chrono::milliseconds::max());
    // A printer given up on is not ready: "cancelled" or "no progress in 30
    // seconds", and what was done about it.
    PrinterStatus gaveUp(Result result, std::string_view done = {}) const;

private:
    PrinterWait& wait_;
    std::chrono::milliseconds limit_;
    PrinterWait::Clock::time_point since_;
    bool stalled_ = false;
};

// All the bytes to a descriptor that does not block, waiting while it takes
// none; the result of the writes, and Ready unless the printer was given up on.
struct PatientWrite {
    WriteResult result;
    Patience::Result stall = Patience::Result::Ready;
};
PatientWrite writePatiently(int fd, std::string_view bytes, Patience& patience);

// Waits for the program's end; given up on, it is ended (ChildProgram::end).
// Its wait status, and Ready unless it was given up on.
struct ProgramEnd {
    int status = -1;
    Patience::Result stall = Patience::Result::Ready;
};
ProgramEnd awaitProgram(ChildProgram& program, Patience& patience);

}  // namespace plat
