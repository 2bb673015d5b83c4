// The printer port as a device, or a file appended to.
#include <cerrno>
#include <chrono>
#include <cstring>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "routes.h"

namespace plat {

namespace {

// How often a terminal line's output queue is looked at while it drains.
constexpr std::chrono::milliseconds DrainCheck{50};

}  // namespace

OpenedRoute DeviceRoute::open(const std::string& path) {
    // A missing device under /dev must not become a file there.
    // A FIFO or device that nobody reads is not ready either, rather than an
    // open that never returns; and writes never block, so that a printer
    // that stops taking bytes is waited for with patience.
    int flags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    const bool creates = path.rfind("/dev/", 0) != 0;
    if (creates) flags |= O_CREAT;
    int fd;
    do fd = ::open(path.c_str(), flags, 0666);
    while (fd < 0 && errno == EINTR);
    Descriptor device = aboveStdio(fd);
    if (!device) {
        const int e = errno;
        if (deviceErrorFor(e) == DeviceError::NotReady)
            return {nullptr, PrinterStatus::device(DeviceError::NotReady, std::strerror(e))};
        PrinterStatus status = PrinterStatus::system(e, std::string("cannot open: ") + std::strerror(e));
        // A file that would be made: what is missing is a folder on its way.
        status.folderMissing = creates && e == ENOENT;
        return {nullptr, status};
    }
    return {std::unique_ptr<DeviceRoute>(new DeviceRoute(std::move(device))), PrinterStatus::success()};
}

DeviceRoute::~DeviceRoute() {
    // What a terminal line given up on still holds is dropped, not waited for.
    if (device_ && abandoned_ && ::isatty(device_.get())) ::tcflush(device_.get(), TCOFLUSH);
}

PrinterStatus DeviceRoute::write(std::string_view bytes, Patience& patience) {
    if (!device_) return PrinterStatus::device(DeviceError::GeneralFailure, "the printer is not open");
    const PatientWrite written = writePatiently(device_.get(), bytes, patience);
    if (written.stall != Patience::Result::Ready) {
        abandoned_ = true;
        return patience.gaveUp(written.stall);
    }
    if (written.result.ok()) return PrinterStatus::success();
    return PrinterStatus::device(deviceErrorFor(written.result.error), std::strerror(written.result.error));
}

PrinterStatus DeviceRoute::close(Patience& patience) {
    if (!device_) return PrinterStatus::success();
    PrinterStatus status = PrinterStatus::success();
    if (::isatty(device_.get())) {
        // A terminal line sends what it holds before it closes.
        for (int last = -1; !abandoned_;) {
            int queued = 0;
            if (::ioctl(device_.get(), TIOCOUTQ, &queued) < 0 || queued <= 0) break;
            if (last >= 0 && queued < last) patience.progressed();
            last = queued;
            if (const auto stall = patience.hold(-1, 0, DrainCheck); stall != Patience::Result::Ready) {
                abandoned_ = true;
                status = patience.gaveUp(stall);
            }
        }
        if (abandoned_) ::tcflush(device_.get(), TCOFLUSH);
    }
    if (const int e = device_.close(); e != 0 && status.ok())
        status = PrinterStatus::device(deviceErrorFor(e), std::strerror(e));
    return status;
}

}  // namespace plat
