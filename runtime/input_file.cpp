#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_errors.h"
#include "os/descriptor.h"
#include "runtime/files.h"
#include "runtime/names.h"
#include "text/safe_text.h"

namespace rt {

using files::Doing;
using files::fileError;
using plat::SafeFor;
using plat::safeText;

namespace {

constexpr std::size_t ReadSize = 64 * 1024;

// The descriptor of the regular file at path, for reading.
int openForReading(const std::string& path, const std::string& name) {
    plat::Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (file.get() < 0) throw fileError(files::openingError(errno, path), Doing::Opening, name);
    struct stat st;
    if (::fstat(file.get(), &st) != 0) throw fileError(errno, Doing::Opening, name);
    if (S_ISDIR(st.st_mode)) throw fileError(EISDIR, Doing::Opening, name);
    if (!S_ISREG(st.st_mode)) throw files::notRegular(name);
    return file.release();
}

}  // namespace

InputFile::InputFile(std::string name, int fd) : name_(std::move(name)), fd_(fd), open_(true) {}

InputFile::InputFile(InputFile&& other) noexcept
    : name_(std::move(other.name_)),
      fd_(std::exchange(other.fd_, -1)),
      buffer_(std::move(other.buffer_)),
      next_(other.next_),
      ended_(other.ended_),
      open_(std::exchange(other.open_, false)),
      line_(other.line_) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
    if (this != &other) {
        release();
        name_ = std::move(other.name_);
        fd_ = std::exchange(other.fd_, -1);
        buffer_ = std::move(other.buffer_);
        next_ = other.next_;
        ended_ = other.ended_;
        open_ = std::exchange(other.open_, false);
        line_ = other.line_;
    }
    return *this;
}

InputFile::~InputFile() { release(); }

void InputFile::release() noexcept {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

InputFile InputFile::open(const std::string& name) {
    files::checkName(name);
    return InputFile(name, openForReading(findIgnoringCase(systemName(name)), name));
}

bool InputFile::fill() {
    if (ended_) return false;
    buffer_.erase(0, next_);
    next_ = 0;
    const std::size_t had = buffer_.size();
    buffer_.resize(had + ReadSize);
    ssize_t got;
    do got = ::read(fd_, buffer_.data() + had, ReadSize);
    while (got < 0 && errno == EINTR);
    const int error = errno;
    buffer_.resize(had + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    if (got < 0) throw fileError(error, Doing::Reading, name_);
    if (const std::size_t end = buffer_.find('\x1a', had); end != std::string::npos) {
        buffer_.resize(end);
        got = 0;
    }
    if (got == 0) {
        ended_ = true;
        const int fd = std::exchange(fd_, -1);
        if (::close(fd) != 0 && errno != EINTR) throw fileError(errno, Doing::Reading, name_);
    }
    return buffer_.size() > had;
}

std::string InputFile::readLine() {
    const std::string where = " (line " + std::to_string(line_ + 1) + ")";
    if (!open_)
        throw RuntimeError(err::BadFileNumber, "Bad file number: " + safeText(name_, SafeFor::ErrorMessage) + " is not open");
    if (atEnd())
        throw RuntimeError(err::InputPastEnd, "Input past end of " + safeText(name_, SafeFor::ErrorMessage) + where);
    ++line_;
    std::string line;
    for (;;) {
        const std::size_t lineFeed = buffer_.find('\n', next_);
        const std::size_t stop = lineFeed == std::string::npos ? buffer_.size() : lineFeed;
        line.append(buffer_, next_, stop - next_);
        next_ = stop;
        bool complete = lineFeed != std::string::npos;
        if (complete) {
            ++next_;
            if (!line.empty() && line.back() == '\r') line.pop_back();
        } else {
            complete = line.size() <= MaxLine + 1 && !fill();  // the last line has no line end
        }
        // A line not yet ended may still hold the CR of its line end.
        if (line.size() > (complete ? MaxLine : MaxLine + 1))
            throw RuntimeError(err::StringTooLong,
                               "String too long in " + safeText(name_, SafeFor::ErrorMessage) + where);
        if (complete) return line;
    }
}

bool InputFile::atEnd() { return !open_ || (next_ >= buffer_.size() && !fill()); }

void InputFile::close() {
    open_ = false;
    release();
    std::string().swap(buffer_);
    next_ = 0;
}

}  // namespace rt
