#include "patience.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include <poll.h>
#include <unistd.h>

namespace plat {

namespace {
// How often a program's end is looked for when the system gives no descriptor for it.
constexpr std::chrono::milliseconds EndCheck{20};
// How soon a device is written to again when it refused bytes it polled ready for.
constexpr std::chrono::milliseconds RefusedAgain{20};
}  // namespace

Patience::Patience(PrinterWait& wait, std::chrono::milliseconds limit)
    : wait_(wait), limit_(limit), since_(PrinterWait::Clock::now()) {}

void Patience::progressed() {
    since_ = PrinterWait::Clock::now();
    if (std::exchange(stalled_, false)) wait_.moving();
}

Patience::Result Patience::hold(int fd, short events, std::chrono::milliseconds recheck) {
    const auto now = PrinterWait::Clock::now();
    const auto deadline = since_ + limit_;
    if (now >= deadline) return Result::TimedOut;
    auto until = deadline;
    if (recheck != std::chrono::milliseconds::max() && recheck < deadline - now) until = now + recheck;
    stalled_ = true;
    if (wait_.wait({fd, events, since_, until}) == PrinterWait::Outcome::Cancel) return Result::Cancelled;
    return Result::Ready;
}

PrinterStatus Patience::gaveUp(Result result, std::string_view done) const {
    std::string why = result == Result::Cancelled ? "cancelled" : "no progress in " + durationText(limit_);
    if (!done.empty()) why += "; " + std::string(done);
    return PrinterStatus::device(DeviceError::NotReady, why);
}

PatientWrite writePatiently(int fd, std::string_view bytes, Patience& patience) {
    PatientWrite out;
    bool waited = false;  // the last write was refused after a wait
    while (out.result.written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + out.result.written, bytes.size() - out.result.written);
        if (n > 0) {
            out.result.written += static_cast<std::size_t>(n);
            patience.progressed();
            waited = false;
            continue;
        }
        const int e = n == 0 ? ENOSPC : errno;
        if (e == EINTR) continue;
        if (e == EAGAIN || e == EWOULDBLOCK) {
            // A device that polls ready but takes nothing (one without a poll
            // of its own) is looked at again after a while, not at once.
            out.stall = waited ? patience.hold(-1, 0, RefusedAgain) : patience.hold(fd, POLLOUT);
            waited = true;
            if (out.stall != Patience::Result::Ready) break;
            continue;
        }
        out.result.error = e;
        break;
    }
    return out;
}

ProgramEnd awaitProgram(ChildProgram& program, Patience& patience) {
    ProgramEnd out;
    while (program.running() && !program.ended()) {
        const int fd = program.endedFd();
        out.stall = patience.hold(fd, POLLIN, fd >= 0 ? std::chrono::milliseconds::max() : EndCheck);
        if (out.stall != Patience::Result::Ready) {
            out.status = program.end();
            return out;
        }
    }
    out.status = program.wait();
    return out;
}

}  // namespace plat
