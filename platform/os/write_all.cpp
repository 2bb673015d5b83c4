/*
 * Writes a whole buffer to a descriptor, blocking or not, and on failure reports the error with
 * the count already written.
 */
#include "os/write_all.h"

#include <cerrno>

#include <poll.h>
#include <unistd.h>

namespace plat {

WriteResult writeAll(int fd, std::string_view bytes) {
    WriteResult result;
    while (result.written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + result.written, bytes.size() - result.written);
        if (n > 0) {
            result.written += static_cast<std::size_t>(n);
            continue;
        }
        // A write that takes nothing sets no errno, so it is counted as a full device instead of
        // being retried forever.
        const int e = n == 0 ? ENOSPC : errno;
        if (e == EINTR) continue;
        if (e == EAGAIN || e == EWOULDBLOCK) {
            pollfd ready{fd, POLLOUT, 0};
            ::poll(&ready, 1, -1);
            continue;
        }
        result.error = e;
        break;
    }
    return result;
}

}  // namespace plat
