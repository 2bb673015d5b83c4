// Everything the hook does is async-signal-safe: the paths and lines are
// prepared beforehand, the file name is made with a time-zone offset taken
// beforehand, and the text is put together in fixed buffers.
#include "os/kept_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

#include "os/notes.h"
#include "os/state_folder.h"
#include "os/ways_out.h"
#include "os/write_all.h"

namespace plat::keptFile {

namespace {

Place place_;
std::string temporary_;  // FOLDER/.STEM-PID, the file before it gets its name
std::string bytes_;      // changed with signals held
long utcOffset_ = 0;     // seconds east of UTC, as of the last keep()
volatile std::sig_atomic_t placed_ = 0, written_ = 0;

// Text put together without allocating; cut short where it does not fit.
struct Buffer {
    char text[PATH_MAX + 1024];
    std::size_t size = 0;
    Buffer& operator<<(std::string_view s) {
        const std::size_t n = std::min(s.size(), sizeof text - 1 - size);
        std::memcpy(text + size, s.data(), n);
        size += n;
        text[size] = '\0';
        return *this;
    }
    Buffer& digits(long value, int width) {
        char d[24];
        for (int i = width - 1; i >= 0; --i, value /= 10) d[i] = static_cast<char>('0' + value % 10);
        return *this << std::string_view(d, static_cast<std::size_t>(width));
    }
    bool full() const { return size == sizeof text - 1; }
    std::string_view view() const { return {text, size}; }
};

long offsetNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    return localtime_r(&now, &local) ? local.tm_gmtoff : 0;
}

// NAME for the time now: STEM-YYYYMMDD-HHMMSS, then -N for the n-th try, then EXT.
void appendName(Buffer& out, int attempt) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const long seconds = static_cast<long>(now.tv_sec) + utcOffset_;
    long days = seconds / 86400, inDay = seconds % 86400;
    if (inDay < 0) {
        inDay += 86400;
        days -= 1;
    }
    // The civil date of a day count (days since 1970-01-01).
    const long z = days + 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    const long day = doy - (153 * mp + 2) / 5 + 1;
    const long month = mp < 10 ? mp + 3 : mp - 9;
    const long year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    out << place_.stem << "-";
    out.digits(year, 4).digits(month, 2).digits(day, 2) << "-";
    out.digits(inDay / 3600, 2).digits(inDay / 60 % 60, 2).digits(inDay % 60, 2);
    if (attempt > 1) (out << "-").digits(attempt, 2);
    out << place_.extension;
}

int writeTemporary() {
    int fd = -1;
    for (int attempt = 0; attempt < 2 && fd < 0; ++attempt) {
        fd = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        // Left by a run of the same number that did not end here: not ours to keep.
        if (fd < 0 && errno == EEXIST && attempt == 0) ::unlink(temporary_.c_str());
    }
    if (fd < 0) return errno;
    int error = writeAll(fd, bytes_).error;
    if (error == 0 && ::fsync(fd) != 0 && errno != EINVAL) error = errno;
    if (::close(fd) != 0 && error == 0 && errno != EINTR) error = errno;
    return error;
}

// The temporary file under its name, never over another file; 0 or the errno.
int giveName(Buffer& path) {
    for (int attempt = 1; attempt <= 99; ++attempt) {
        path.size = 0;
        path << place_.folder << "/";
        appendName(path, attempt);
        if (path.full()) return ENAMETOOLONG;
        if (::link(temporary_.c_str(), path.text) == 0) {
            ::unlink(temporary_.c_str());
            return 0;
        }
        if (errno == EEXIST) continue;
        // A file system without hard links: renamed instead, when the name is free.
        if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP) return errno;
        if (::access(path.text, F_OK) == 0) continue;
        return ::rename(temporary_.c_str(), path.text) == 0 ? 0 : errno;
    }
    return EEXIST;
}

// Writes the file and puts the line together in line; false when there was
// nothing to write.
bool write(Buffer& line) {
    if (!placed_ || written_ || bytes_.empty()) return false;
    written_ = 1;
    int error = place_.folder.empty() ? ENOENT : makeFoldersFor(temporary_);
    if (error == 0) error = writeTemporary();
    Buffer path;
    if (error == 0) error = giveName(path);
    if (error != 0) {
        ::unlink(temporary_.c_str());
        const char* why = strerrordesc_np(error);
        line << place_.failedLine << place_.shownFolder << " (" << (why ? why : "unknown error") << ")\n";
        return true;
    }
    const int folder = ::open(place_.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    line << place_.keptLine << place_.shownFolder << "/"
         << std::string_view(path.text + place_.folder.size() + 1, path.size - place_.folder.size() - 1) << "\n";
    return true;
}

// The way-out hook: after the terminal is given back, the line straight to standard error.
void writeOnWayOut() noexcept {
    Buffer line;
    if (write(line)) writeAll(STDERR_FILENO, line.view());
}

}  // namespace

void setPlace(Place place) {
    std::string temporary = place.folder + "/." + place.stem + "-" + std::to_string(::getpid());
    const long offset = offsetNow();
    {
        const SignalsHeld held;
        place_ = std::move(place);
        temporary_ = std::move(temporary);
        utcOffset_ = offset;
        placed_ = 1;
    }
    waysOut::addHook(writeOnWayOut);
}

void keep(std::string bytes) {
    const long offset = offsetNow();
    const SignalsHeld held;
    bytes_.swap(bytes);
    utcOffset_ = offset;
}

void append(std::string_view more) {
    const long offset = offsetNow();
    const SignalsHeld held;
    bytes_.append(more);
    utcOffset_ = offset;
}

void writeNow() noexcept {
    try {
        const long offset = offsetNow();
        const SignalsHeld held;
        utcOffset_ = offset;
        Buffer line;
        if (write(line)) note(line.view());
    } catch (...) {
        // Out of memory for the note: the file is written all the same.
    }
}

}  // namespace plat::keptFile
