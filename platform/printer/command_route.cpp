// A printer that is a command reading the bytes: the spooler's lp, or what LPT1 names.
#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include "os/write_all.h"
#include "routes.h"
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

std::vector<std::string> splitWords(std::string_view text) {
    std::vector<std::string> words;
    std::size_t pos = 0;
    while (true) {
        pos = text.find_first_not_of(" \t", pos);
        if (pos == std::string_view::npos) break;
        std::size_t end = text.find_first_of(" \t", pos);
        if (end == std::string_view::npos) end = text.size();
        words.emplace_back(text.substr(pos, end - pos));
        pos = end;
    }
    return words;
}

}  // namespace

OpenedRoute CommandRoute::open(std::string_view commandLine) {
    const auto words = splitWords(commandLine);
    if (words.empty()) return {nullptr, PrinterStatus::device(DeviceError::GeneralFailure, "no command after |")};
    return start(words);
}

OpenedRoute CommandRoute::start(const std::vector<std::string>& words) {
    std::unique_ptr<CommandRoute> route(new CommandRoute());
    route->program_ = words.front();
    const auto failed = [](int error) {
        return OpenedRoute{nullptr, PrinterStatus::device(DeviceError::GeneralFailure, std::strerror(error))};
    };
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) < 0) return failed(errno);
    Descriptor readEnd(ends[0]);
    Descriptor writeEnd(ends[1]);
    readEnd = aboveStdio(readEnd.release());
    if (!readEnd) return failed(errno);
    route->input_ = aboveStdio(writeEnd.release());
    if (!route->input_) return failed(errno);
    // Its standard error is kept for the message; without a memory file it is dropped.
    route->childErr_ = aboveStdio(::memfd_create("printer-stderr", MFD_CLOEXEC));

    route->child_ = ChildProgram::start(words, {readEnd.get(), -1, route->childErr_.get()});
    if (!route->child_.running())
        return {nullptr, PrinterStatus::device(DeviceError::GeneralFailure,
                                               "cannot start " + route->program_ + ": " +
                                                   std::strerror(route->child_.failure().error))};
    return {std::move(route), PrinterStatus::success()};
}

CommandRoute::~CommandRoute() {
    if (child_.running()) awaitCommand();
}

PrinterStatus CommandRoute::write(std::string_view bytes) {
    if (!input_) return PrinterStatus::device(DeviceError::GeneralFailure, "the printer is not open");
    const WriteResult result = writeAll(input_.get(), bytes);
    if (result.ok()) return PrinterStatus::success();
    if (result.error == EPIPE && child_.running()) {
        const int status = awaitCommand();
        jobLost_ = true;
        return PrinterStatus::device(DeviceError::WriteFault, program_ + " stopped reading: " + commandOutcome(status));
    }
    return PrinterStatus::device(deviceErrorFor(result.error), std::strerror(result.error));
}

PrinterStatus CommandRoute::close() {
    if (std::exchange(jobLost_, false))
        return PrinterStatus::device(DeviceError::WriteFault, "the job was cut short");
    if (!child_.running()) return PrinterStatus::success();
    const int status = awaitCommand();
    const bool unread = std::exchange(jobLost_, false);
    const bool printed = status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    const std::string outcome = commandOutcome(status);
    if (!printed) return PrinterStatus::device(DeviceError::WriteFault, "the job was not accepted: " + outcome);
    // Ended well, but without the end of the job.
    if (unread) return PrinterStatus::device(DeviceError::WriteFault, program_ + " stopped reading: " + outcome);
    return PrinterStatus::success();
}

bool CommandRoute::leftUnread() {
    while (true) {
        int left = 0;
        if (::ioctl(input_.get(), FIONREAD, &left) < 0 || left == 0) return false;
        // With nobody left to read, the pipe says so with POLLERR.
        pollfd pipe{input_.get(), 0, 0};
        if (::poll(&pipe, 1, 20) > 0 && (pipe.revents & POLLERR))
            return ::ioctl(input_.get(), FIONREAD, &left) < 0 || left > 0;
    }
}

int CommandRoute::awaitCommand() {
    if (input_) {
        if (leftUnread()) jobLost_ = true;
        input_.reset();
    }
    return child_.wait();
}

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
