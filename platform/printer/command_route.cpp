// A printer that is a command reading the bytes: the spooler's lp, or what LPT1 names.
#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include "routes.h"
#include "text/safe_text.h"

namespace plat {

namespace {

// How often the pipe is looked at while the command reads what it was given.
constexpr std::chrono::milliseconds ReadCheck{20};

// The start of what the command wrote to its standard error.
std::string startOfOutput(int fd) {
    if (fd < 0) return {};
    char buf[512];
    // Reads from offset 0 wherever the file position stands; anything past 512 bytes is left out.
    const ssize_t n = ::pread(fd, buf, sizeof buf, 0);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

}  // namespace

// The list of words must not be empty. A failure at any step returns no route, only a status with
// the reason.
OpenedRoute CommandRoute::start(const std::vector<std::string>& words) {
    std::unique_ptr<CommandRoute> route(new CommandRoute());
    route->program_ = words.front();
    const auto failed = [](int error) {
        return OpenedRoute{nullptr, PrinterStatus::device(DeviceError::GeneralFailure, std::strerror(error))};
    };
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) < 0) return failed(errno);
    // Held only until this function returns: after that the command is the pipe's reader, and its
    // going away shows as EPIPE or POLLERR.
    Descriptor readEnd(ends[0]);
    Descriptor writeEnd(ends[1]);
    readEnd = aboveStdio(readEnd.release());
    if (!readEnd) return failed(errno);
    route->input_ = aboveStdio(writeEnd.release());
    if (!route->input_) return failed(errno);
    // The write end is this process's own: it need not block.
    if (::fcntl(route->input_.get(), F_SETFL, O_NONBLOCK) < 0) return failed(errno);
    // Its standard error is kept for the message; without a memory file it is dropped.
    route->childErr_ = aboveStdio(::memfd_create("printer-stderr", MFD_CLOEXEC));

    route->child_ = ChildProgram::start(words, {readEnd.get(), -1, route->childErr_.get()});
    if (!route->child_.running())
        return {nullptr, PrinterStatus::device(DeviceError::GeneralFailure,
                                               "cannot start " + route->program_ + ": " +
                                                   std::strerror(route->child_.failure().error))};
    return {std::move(route), PrinterStatus::success()};
}

// A route dropped without close still lets the command finish, within printerTimeout() of no
// progress; the outcome is discarded.
CommandRoute::~CommandRoute() {
    if (!child_.running()) return;
    Patience patience(plainWait(), printerTimeout());
    awaitCommand(patience);
}

PrinterStatus CommandRoute::write(std::string_view bytes, Patience& patience) {
    if (!input_) return PrinterStatus::device(DeviceError::GeneralFailure, "the printer is not open");
    const PatientWrite written = writePatiently(input_.get(), bytes, patience);
    if (written.stall != Patience::Result::Ready) {
        // The next close must report the cut job, since by then the command is gone and would
        // otherwise look like a clean end.
        jobLost_ = true;
        input_.reset();
        child_.end();
        return gaveUp(written.stall, patience);
    }
    const WriteResult& result = written.result;
    if (result.ok()) return PrinterStatus::success();
    if (result.error == EPIPE && child_.running()) {
        // The command has closed its input, but its exit status and error output are needed for
        // the message, so its end is awaited first.
        const ProgramEnd end = awaitCommand(patience);
        jobLost_ = true;
        if (end.stall != Patience::Result::Ready) return gaveUp(end.stall, patience);
        return PrinterStatus::device(DeviceError::WriteFault, program_ + " stopped reading: " + commandOutcome(end.status));
    }
    return PrinterStatus::device(deviceErrorFor(result.error), std::strerror(result.error));
}

PrinterStatus CommandRoute::close(Patience& patience) {
    // Reports a job lost during write once and clears the mark; a further close then finds no
    // command running and succeeds.
    if (std::exchange(jobLost_, false))
        return PrinterStatus::device(DeviceError::WriteFault, "the job was cut short");
    if (!child_.running()) return PrinterStatus::success();
    const ProgramEnd end = awaitCommand(patience);
    if (end.stall != Patience::Result::Ready) return gaveUp(end.stall, patience);
    // Asked again because awaitCommand may have set it just now, on finding bytes the command
    // never read.
    const bool unread = std::exchange(jobLost_, false);
    // -1 means no status was obtained, so it is ruled out before the wait macros take it apart.
    const bool printed = end.status != -1 && WIFEXITED(end.status) && WEXITSTATUS(end.status) == 0;
    const std::string outcome = commandOutcome(end.status);
    if (!printed) return PrinterStatus::device(DeviceError::WriteFault, "the job was not accepted: " + outcome);
    // Ended well, but without the end of the job.
    if (unread) return PrinterStatus::device(DeviceError::WriteFault, program_ + " stopped reading: " + outcome);
    return PrinterStatus::success();
}

// Called once the command has been ended. Its error output is dropped because the message gives
// the stall as the reason.
PrinterStatus CommandRoute::gaveUp(Patience::Result stall, const Patience& patience) {
    childErr_.reset();
    return patience.gaveUp(stall, program_ + " was ended");
}

// Watches the count of unread bytes in the pipe. If it goes from 4096 to 1024 between looks, that
// is progress and the time limit starts afresh; if it stays at 1024, the limit runs on. The first
// look has nothing to compare with, hence last = -1.
Patience::Result CommandRoute::awaitRead(Patience& patience) {
    for (int last = -1;;) {
        int left = 0;
        if (::ioctl(input_.get(), FIONREAD, &left) < 0 || left == 0) return Patience::Result::Ready;
        // With nobody left to read, the pipe says so with POLLERR.
        pollfd pipe{input_.get(), 0, 0};
        if (::poll(&pipe, 1, 0) > 0 && (pipe.revents & POLLERR)) {
            // Counted again because the command may have read the rest and closed its end between
            // the first count and the poll; only bytes still there, or a count that fails, mean a
            // lost job.
            if (::ioctl(input_.get(), FIONREAD, &left) < 0 || left > 0) jobLost_ = true;
            return Patience::Result::Ready;
        }
        if (last >= 0 && left < last) patience.progressed();
        last = left;
        // With no events asked for, poll still reports POLLERR, so a vanished reader can end the
        // wait before ReadCheck is up.
        if (const auto stall = patience.hold(input_.get(), 0, ReadCheck); stall != Patience::Result::Ready)
            return stall;
    }
}

// The order matters: the write end stays open while the pipe drains, as the unread count is taken
// through it, and is then closed so that the command sees end of input. Waiting for the exit
// before closing could stall on a command that reads to the end.
ProgramEnd CommandRoute::awaitCommand(Patience& patience) {
    if (input_) {
        const Patience::Result stall = awaitRead(patience);
        input_.reset();
        if (stall != Patience::Result::Ready) return {child_.end(), stall};
    }
    return awaitProgram(child_, patience);
}

// Uses up the kept error output, so only the first call can quote it. With status 1 and "no such
// queue" on standard error, lp gives "lp exited with status 1: no such queue".
std::string CommandRoute::commandOutcome(int waitStatus) {
    std::string outcome;
    if (waitStatus == -1)
        outcome = "its exit status could not be had";
    else if (WIFEXITED(waitStatus))
        outcome = program_ + " exited with status " + std::to_string(WEXITSTATUS(waitStatus));
    else if (WIFSIGNALED(waitStatus))
        outcome = program_ + " was ended by signal " + std::to_string(WTERMSIG(waitStatus));
    const std::string said = safeText(startOfOutput(childErr_.get()), SafeFor::QuotedOutput);
    childErr_.reset();
    if (!said.empty()) outcome += ": " + said;
    return outcome;
}

}  // namespace plat
