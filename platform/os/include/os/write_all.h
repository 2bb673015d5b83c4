#pragma once
#include <cstddef>
#include <string_view>

namespace plat {

// What writeAll came to: every byte written (error 0), or the bytes written
// before the failure and its errno. A write that takes nothing counts as
// ENOSPC.
struct WriteResult {
    std::size_t written = 0;
    int error = 0;
    bool ok() const { return error == 0; }
};

// Writes all the bytes to fd: retries after a signal, waits for a
// non-blocking fd to take more. Async-signal-safe.
WriteResult writeAll(int fd, std::string_view bytes);

}  // namespace plat
