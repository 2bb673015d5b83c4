#include "printer/port.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "os/ways_out.h"
#include "os/write_all.h"

namespace plat {

namespace {

const char* deviceErrorText(DeviceError error) {
    switch (error) {
    case DeviceError::NotReady: return "not ready";
    case DeviceError::OutOfPaper: return "out of paper";
    case DeviceError::WriteFault: return "write fault";
    case DeviceError::GeneralFailure: break;
    }
    return "general failure";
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

PrinterPort PrinterPort::open() {
    const char* setting = std::getenv("LPT1");
    return open(setting ? setting : "");
}

PrinterPort PrinterPort::open(std::string_view setting) {
    // A reader that went away must give EPIPE, not end the program.
    waysOut::writeFailuresAreErrors();
    PrinterPort port;
    if (setting.empty()) {
        port.name_ = "printer LPT1 (default queue)";
        port.openStatus_ = port.openText("");
        return port;
    }
    port.name_ = "printer LPT1 (" + std::string(setting) + ")";
    if (setting.starts_with("lp:")) {
        const std::string queue(setting.substr(3));
        port.openStatus_ = isQueueName(queue) ? port.openText(queue)
                                              : port.fail(DeviceError::GeneralFailure, "no queue name after lp:");
    } else if (setting.front() == '|') {
        const auto words = splitWords(setting.substr(1));
        port.openStatus_ = words.empty() ? port.fail(DeviceError::GeneralFailure, "no command after |")
                                         : port.startCommand(words);
    } else {
        port.openStatus_ = port.openPath(std::string(setting));
    }
    return port;
}

PrinterStatus PrinterPort::openPath(const std::string& path) {
    // A missing device under /dev must not become a file there.
    // A FIFO or device that nobody reads is not ready either, rather than an
    // open that never returns: opened without waiting, then made to wait.
    int flags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    if (path.rfind("/dev/", 0) != 0) flags |= O_CREAT;
    int fd;
    do fd = ::open(path.c_str(), flags, 0666);
    while (fd < 0 && errno == EINTR);
    fd = aboveStdio(fd);
    if (fd < 0) {
        const int e = errno;
        if (deviceErrorFor(e) == DeviceError::NotReady) return fail(DeviceError::NotReady, std::strerror(e));
        return PrinterStatus::system(e, name_ + ": cannot open: " + std::strerror(e));
    }
    const int mode = ::fcntl(fd, F_GETFL);
    if (mode >= 0) ::fcntl(fd, F_SETFL, mode & ~O_NONBLOCK);
    fd_ = fd;
    return PrinterStatus::success();
}

PrinterPort::PrinterPort(PrinterPort&& other) noexcept
    : name_(std::move(other.name_)),
      program_(std::move(other.program_)),
      openStatus_(std::move(other.openStatus_)),
      fd_(std::exchange(other.fd_, -1)),
      child_(std::exchange(other.child_, -1)),
      childErr_(std::exchange(other.childErr_, -1)),
      jobLost_(std::exchange(other.jobLost_, false)),
      text_(std::exchange(other.text_, std::nullopt)) {}

PrinterPort& PrinterPort::operator=(PrinterPort&& other) noexcept {
    if (this != &other) {
        release();
        name_ = std::move(other.name_);
        program_ = std::move(other.program_);
        openStatus_ = std::move(other.openStatus_);
        fd_ = std::exchange(other.fd_, -1);
        child_ = std::exchange(other.child_, -1);
        childErr_ = std::exchange(other.childErr_, -1);
        jobLost_ = std::exchange(other.jobLost_, false);
        text_ = std::exchange(other.text_, std::nullopt);
    }
    return *this;
}

PrinterPort::~PrinterPort() { release(); }

PrinterStatus PrinterPort::fail(DeviceError error, const std::string& why) const {
    return PrinterStatus::device(error, name_ + ": " + deviceErrorText(error) + " (" + why + ")");
}

PrinterStatus PrinterPort::write(std::string_view bytes) {
    if (!openStatus_.ok()) return openStatus_;
    if (text_) {
        text_->bytes += bytes;
        return PrinterStatus::success();
    }
    if (fd_ < 0) return fail(DeviceError::GeneralFailure, "the printer is not open");
    const WriteResult result = writeAll(fd_, bytes);
    if (result.ok()) return PrinterStatus::success();
    if (result.error == EPIPE && child_ >= 0) {
        const int status = awaitCommand();
        jobLost_ = true;
        return fail(DeviceError::WriteFault, program_ + " stopped reading: " + commandOutcome(status));
    }
    return fail(deviceErrorFor(result.error), std::strerror(result.error));
}

PrinterStatus PrinterPort::close() {
    if (!openStatus_.ok()) return openStatus_;
    if (text_) return closeText();
    if (std::exchange(jobLost_, false)) return fail(DeviceError::WriteFault, "the job was cut short");
    if (child_ >= 0) {
        const int status = awaitCommand();
        const bool unread = std::exchange(jobLost_, false);
        const bool printed = status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        const std::string outcome = commandOutcome(status);
        if (!printed) return fail(DeviceError::WriteFault, "the job was not accepted: " + outcome);
        // Ended well, but without the end of the job.
        if (unread) return fail(DeviceError::WriteFault, program_ + " stopped reading: " + outcome);
        return PrinterStatus::success();
    }
    if (fd_ < 0) return PrinterStatus::success();
    if (::isatty(fd_)) ::tcdrain(fd_);
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) < 0 && errno != EINTR) return fail(deviceErrorFor(errno), std::strerror(errno));
    return PrinterStatus::success();
}

void PrinterPort::release() noexcept {
    if (child_ >= 0) awaitCommand();
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    if (childErr_ >= 0) ::close(std::exchange(childErr_, -1));
}

}  // namespace plat
