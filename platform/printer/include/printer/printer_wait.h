#pragma once
// How the port waits while the printer takes nothing: a printer that stops
// taking bytes (or a printer command that stops reading, or does not end
// after its job) is waited for, and given up on as not ready once it has made
// no progress for printerTimeout(). Meanwhile the port asks a PrinterWait,
// which may show that the printer is stuck and let the user cancel.
#include <chrono>
#include <string>

namespace plat {

class PrinterWait {
public:
    using Clock = std::chrono::steady_clock;

    // What the port waits for: fd ready for events (as poll(2) says), or, with
    // fd -1, only time. The printer has taken nothing since `since`.
    struct Stall {
        int fd;
        short events;
        Clock::time_point since;
        Clock::time_point until;  // wait no longer than this
    };
    enum class Outcome { GoOn, Cancel };

    virtual ~PrinterWait() = default;
    // Waits until the fd is ready or `until` has come (GoOn: the port looks
    // again), or gives up on the printer (Cancel).
    virtual Outcome wait(const Stall& stall) = 0;
    // The printer took bytes again, or the port is done waiting.
    virtual void moving() {}
};

// Waits for the fd and the time alone: nobody cancels.
PrinterWait& plainWait();

// How long a printer may make no progress before it is not ready: the
// environment variable LPT1_TIMEOUT, a number of seconds greater than 0
// (such as 30 or 2.5); 30 seconds when it is unset or anything else.
std::chrono::milliseconds printerTimeout();
// A duration in words for a message: "30 seconds", "1 second", "2.5 seconds".
std::string durationText(std::chrono::milliseconds length);

}  // namespace plat
