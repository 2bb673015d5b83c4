#pragma once
// The owner of one open file descriptor: closes it when it goes, moves by
// default and never copies.
#include <cerrno>
#include <utility>

#include <unistd.h>

namespace plat {

class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) reset(std::exchange(other.fd_, -1));
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { reset(); }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    explicit operator bool() const { return valid(); }
    // Gives up ownership without closing.
    int release() { return std::exchange(fd_, -1); }
    // Closes what it holds quietly and takes fd instead.
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }
    // Closes now; the errno of a failed close, else 0. A close interrupted by
    // a signal has still closed the descriptor.
    int close() {
        if (fd_ < 0) return 0;
        const int result = ::close(std::exchange(fd_, -1));
        return result == 0 || errno == EINTR ? 0 : errno;
    }
    // Puts what was written on the disk: 0 or the errno. A file that cannot
    // be synced (EINVAL: a pipe, a file system without sync) counts as synced.
    int sync() const {
        if (::fsync(fd_) == 0 || errno == EINVAL) return 0;
        return errno;
    }

private:
    int fd_ = -1;
};

// Takes fd, moved past 0-2 first when it is one of them, so that a closed
// standard stream is never taken; invalid, with errno set, when fd was
// invalid or could not be moved.
Descriptor aboveStdio(int fd);

// Opens /dev/null in place of each of standard input, output and error that
// is closed, so that nothing opened later takes its number; called before
// anything else is opened. The streams that were closed, as bits 1 << fd.
int fillClosedStdio();

}  // namespace plat
