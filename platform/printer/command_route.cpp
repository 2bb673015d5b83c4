// A printer that is a command reading the bytes: the spooler's lp, or what LPT1 names.
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include "os/ways_out.h"
#include "printer/port.h"
#include "text/safe_text.h"

namespace plat {

namespace {

// The start of what the command wrote to its standard error.
std::string startOfOutput(int fd) {
    if (fd < 0) return {};
    char buf[512];
    const ssize_t n = ::pread(fd, buf, sizeof buf, 0);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

// The printer commands running now, for endPrinterCommands.
std::atomic<pid_t> running[4];
static_assert(std::atomic<pid_t>::is_always_lock_free);

void track(pid_t pid) {
    waysOut::addHook(endPrinterCommands);
    for (auto& slot : running) {
        pid_t free = 0;
        if (slot.compare_exchange_strong(free, pid)) return;
    }
}

void untrack(pid_t pid) {
    for (auto& slot : running) {
        pid_t mine = pid;
        if (slot.compare_exchange_strong(mine, 0)) return;
    }
}

}  // namespace

void endPrinterCommands() noexcept {
    const int saved = errno;
    for (auto& slot : running)
        if (const pid_t pid = slot.load(); pid > 0) ::kill(pid, SIGTERM);
    errno = saved;
}

int PrinterPort::aboveStdio(int fd) {
    if (fd < 0 || fd > 2) return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return moved;
}

PrinterStatus PrinterPort::startCommand(const std::vector<std::string>& words) {
    program_ = words.front();
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) < 0) return fail(DeviceError::GeneralFailure, std::strerror(errno));
    const int readEnd = aboveStdio(ends[0]);
    const int writeEnd = aboveStdio(ends[1]);
    if (readEnd < 0 || writeEnd < 0) {
        const int e = errno;
        if (readEnd >= 0) ::close(readEnd);
        if (writeEnd >= 0) ::close(writeEnd);
        return fail(DeviceError::GeneralFailure, std::strerror(e));
    }
    // Its standard error is kept for the message; without a memory file it is dropped.
    childErr_ = aboveStdio(::memfd_create("printer-stderr", MFD_CLOEXEC));

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, readEnd, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (childErr_ >= 0)
        posix_spawn_file_actions_adddup2(&actions, childErr_, 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

    // The command gets the usual signal dispositions and no blocked signals.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &waysOut::defaultInStartedPrograms());
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> argv;
    for (const auto& word : words) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);

    // Signals wait until the command is known to endPrinterCommands.
    pid_t pid = -1;
    int err;
    {
        SignalsHeld held;
        err = ::posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
        if (err == 0) track(pid);
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(readEnd);
    if (err != 0) {
        ::close(writeEnd);
        if (childErr_ >= 0) ::close(std::exchange(childErr_, -1));
        return fail(DeviceError::GeneralFailure, "cannot start " + program_ + ": " + std::strerror(err));
    }
    child_ = pid;
    fd_ = writeEnd;
    return PrinterStatus::success();
}

bool PrinterPort::leftUnread() {
    while (true) {
        int left = 0;
        if (::ioctl(fd_, FIONREAD, &left) < 0 || left == 0) return false;
        // With nobody left to read, the pipe says so with POLLERR.
        pollfd pipe{fd_, 0, 0};
        if (::poll(&pipe, 1, 20) > 0 && (pipe.revents & POLLERR))
            return ::ioctl(fd_, FIONREAD, &left) < 0 || left > 0;
    }
}

int PrinterPort::awaitCommand() {
    if (fd_ >= 0) {
        if (leftUnread()) jobLost_ = true;
        ::close(std::exchange(fd_, -1));
    }
    // Waited for without reaping first, so that endPrinterCommands never
    // signals a process id that has been given to another process.
    siginfo_t info{};
    int got;
    do got = ::waitid(P_PID, static_cast<id_t>(child_), &info, WEXITED | WNOWAIT);
    while (got < 0 && errno == EINTR);
    untrack(child_);
    int status = 0;
    pid_t done;
    do done = ::waitpid(child_, &status, 0);
    while (done < 0 && errno == EINTR);
    child_ = -1;
    return done < 0 ? -1 : status;
}

std::string PrinterPort::commandOutcome(int waitStatus) {
    std::string outcome;
    if (waitStatus == -1)
        outcome = "its exit status could not be had";
    else if (WIFEXITED(waitStatus))
        outcome = program_ + " exited with status " + std::to_string(WEXITSTATUS(waitStatus));
    else if (WIFSIGNALED(waitStatus))
        outcome = program_ + " was ended by signal " + std::to_string(WTERMSIG(waitStatus));
    const std::string said = safeText(startOfOutput(childErr_), SafeFor::QuotedOutput);
    if (childErr_ >= 0) ::close(std::exchange(childErr_, -1));
    if (!said.empty()) outcome += ": " + said;
    return outcome;
}

}  // namespace plat
