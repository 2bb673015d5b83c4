#include "elitepitch/run.h"

#include <cerrno>
#include <cstdio>

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace elitepitch {

namespace {

bool isDisk(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode));
}

// All the bytes to standard output, or the error number of the failure. A disk
// file that takes fewer bytes than asked is full.
int writeStdout(std::string_view bytes, bool disk) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            if (disk && done < bytes.size()) return DiskWriteError;
            continue;
        }
        const int e = n == 0 ? ENOSPC : errno;
        if (e == EINTR) continue;
        if (disk) return DiskWriteError;
        if (e == EAGAIN || e == EWOULDBLOCK) {
            pollfd ready{STDOUT_FILENO, POLLOUT, 0};
            ::poll(&ready, 1, -1);
            continue;
        }
        if (e == EBADF) return InvalidHandle;
        return DeviceErrorBase + static_cast<int>(plat::DeviceError::WriteFault);
    }
    return 0;
}

}  // namespace

int errorNumber(const plat::PrinterStatus& status) {
    if (status.kind == plat::PrinterStatus::Kind::System) return plat::dosErrorNumber(status.number);
    return DeviceErrorBase + status.number;
}

std::string report(int number, Location at) {
    char text[64];
    std::snprintf(text, sizeof text, "Runtime error %03d at %04X:%04X.\r\n", number, at.segment, at.offset);
    return text;
}

Run::Run(int pendingError) : error_(pendingError), screenIsDisk_(isDisk(STDOUT_FILENO)) {}

void Run::screen(std::string_view bytes) {
    if (error_ == 0) error_ = writeStdout(bytes, screenIsDisk_);
}

void Run::printer(plat::PrinterPort& port, std::string_view bytes) {
    if (error_ != 0) return;
    auto status = port.write(bytes);
    if (status.ok()) status = port.close();
    if (!status.ok()) error_ = errorNumber(status);
}

void Run::check(Location at) {
    if (error_ == 0) return;
    writeStdout(report(error_, at), screenIsDisk_);
    throw RunEnded{error_};
}

}  // namespace elitepitch
