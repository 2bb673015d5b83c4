// The printer port as a device, or a file appended to.
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "os/write_all.h"
#include "routes.h"

namespace plat {

OpenedRoute DeviceRoute::open(const std::string& path) {
    // A missing device under /dev must not become a file there.
    // A FIFO or device that nobody reads is not ready either, rather than an
    // open that never returns: opened without waiting, then made to wait.
    int flags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    if (path.rfind("/dev/", 0) != 0) flags |= O_CREAT;
    int fd;
    do fd = ::open(path.c_str(), flags, 0666);
    while (fd < 0 && errno == EINTR);
    Descriptor device = aboveStdio(fd);
    if (!device) {
        const int e = errno;
        if (deviceErrorFor(e) == DeviceError::NotReady)
            return {nullptr, PrinterStatus::device(DeviceError::NotReady, std::strerror(e))};
        return {nullptr, PrinterStatus::system(e, std::string("cannot open: ") + std::strerror(e))};
    }
    const int mode = ::fcntl(device.get(), F_GETFL);
    if (mode >= 0) ::fcntl(device.get(), F_SETFL, mode & ~O_NONBLOCK);
    return {std::unique_ptr<DeviceRoute>(new DeviceRoute(std::move(device))), PrinterStatus::success()};
}

PrinterStatus DeviceRoute::write(std::string_view bytes) {
    if (!device_) return PrinterStatus::device(DeviceError::GeneralFailure, "the printer is not open");
    const WriteResult result = writeAll(device_.get(), bytes);
    if (result.ok()) return PrinterStatus::success();
    return PrinterStatus::device(deviceErrorFor(result.error), std::strerror(result.error));
}

PrinterStatus DeviceRoute::close() {
    if (!device_) return PrinterStatus::success();
    if (::isatty(device_.get())) ::tcdrain(device_.get());
    if (const int e = device_.close()) return PrinterStatus::device(deviceErrorFor(e), std::strerror(e));
    return PrinterStatus::success();
}

}  // namespace plat
