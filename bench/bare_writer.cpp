// The floor of a start-up: a program written as C would, that puts the
// terminal in raw mode, writes the bytes of a recorded first screen in one
// write and waits for a key.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bare_writer BYTES\n");
        return 2;
    }
    static char bytes[1 << 16];
    const int fd = open(argv[1], O_RDONLY);
    const ssize_t n = fd < 0 ? -1 : read(fd, bytes, sizeof bytes);
    if (n < 0) return 2;
    termios saved, raw;
    tcgetattr(0, &saved);
    raw = saved;
    cfmakeraw(&raw);
    tcsetattr(0, TCSANOW, &raw);
    if (write(1, bytes, static_cast<std::size_t>(n)) != n) return 1;
    char key;
    if (read(0, &key, 1) < 0) return 1;
    tcsetattr(0, TCSANOW, &saved);
    return 0;
}
