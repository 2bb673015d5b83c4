#include "os/descriptor.h"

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

}  // namespace plat
