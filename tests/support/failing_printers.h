// Ways to make a printer fail as it does for a user, for the tests of the
// printer port and of the printer the drill program prints on.
#pragma once
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>

#include <pty.h>
#include <sys/resource.h>
#include <unistd.h>

namespace testing_support {

// A lower file size limit for this process, SIGXFSZ ignored meanwhile, both put back after.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previousAction_ = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit lower{bytes, saved_.rlim_max};
        if (::setrlimit(RLIMIT_FSIZE, &lower) != 0) ADD_FAILURE() << "setrlimit: " << std::strerror(errno);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousAction_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*previousAction_)(int) = SIG_DFL;
};

// A terminal line used as the printer, which hangs up when its other side closes.
class TerminalLine {
public:
    TerminalLine() {
        int slave = -1;
        if (::openpty(&master_, &slave, nullptr, nullptr, nullptr) != 0)
            throw std::system_error(errno, std::generic_category(), "openpty");
        name_ = ::ttyname(slave);
        ::close(slave);
    }
    ~TerminalLine() { hangUp(); }
    TerminalLine(const TerminalLine&) = delete;
    TerminalLine& operator=(const TerminalLine&) = delete;
    const std::string& name() const { return name_; }
    void hangUp() {
        if (master_ >= 0) ::close(std::exchange(master_, -1));
    }

private:
    int master_ = -1;
    std::string name_;
};

}  // namespace testing_support
