// The floor of a file load: a program written as C would, that reads a
// question file whole and splits it into its CR LF lines, keeping where each
// starts and how long it is. Prints the number of lines, the milliseconds
// from its start, and its peak memory (VmHWM) in kilobytes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

struct Line {
    const char* start;
    long length;
};

double nowMs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

long peakKb() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    char line[256];
    long kb = 0;
    while (status != nullptr && std::fgets(line, sizeof line, status) != nullptr)
        if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::atol(line + 6);
    if (status != nullptr) std::fclose(status);
    return kb;
}

int main(int argc, char** argv) {
    const double start = nowMs();
    if (argc != 2) {
        std::fprintf(stderr, "usage: read_split FILE\n");
        return 2;
    }
    const int fd = open(argv[1], O_RDONLY);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) return 2;
    const long size = st.st_size;
    char* text = static_cast<char*>(std::malloc(static_cast<std::size_t>(size) + 1));
    long got = 0;
    while (got < size) {
        const ssize_t n = read(fd, text + got, static_cast<std::size_t>(size - got));
        if (n <= 0) return 2;
        got += n;
    }
    long capacity = 1024, count = 0;
    Line* lines = static_cast<Line*>(std::malloc(sizeof(Line) * static_cast<std::size_t>(capacity)));
    for (long at = 0; at < size;) {
        long end = at;
        while (end < size && text[end] != '\r' && text[end] != '\n') ++end;
        if (count == capacity) {
            capacity *= 2;
            lines = static_cast<Line*>(std::realloc(lines, sizeof(Line) * static_cast<std::size_t>(capacity)));
        }
        lines[count++] = {text + at, end - at};
        at = end + (end + 1 < size && text[end] == '\r' && text[end + 1] == '\n' ? 2 : 1);
    }
    const double ms = nowMs() - start;
    std::printf("%ld %.3f %ld\n", count, ms, peakKb());
    std::free(lines);
    std::free(text);
    return 0;
}
