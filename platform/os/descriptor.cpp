#include "os/descriptor.h"

#include <cerrno>

#include <fcntl.h>

namespace plat {

Descriptor aboveStdio(int fd) {
    if (fd < 0 || fd > 2) return Descriptor(fd);
    Descriptor low(fd);
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    const int error = errno;
    low.reset();
    errno = error;
    return Descriptor(moved);
}

int fillClosedStdio() {
    int closed = 0;
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        closed |= 1 << fd;
        // The lowest number free is this one: those below it are open by now.
        const int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (null > fd) {
            ::dup2(null, fd);
            ::close(null);
        }
    }
    return closed;
}

}  // namespace plat
