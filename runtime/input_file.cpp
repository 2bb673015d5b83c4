/*
 * Opens a regular file by its typed name and hands out its bytes in chunks from one reused buffer.
 * The name is checked, then spelled for the file system and matched ignoring case, before the
 * open. Two fields hold the state: at the end of the file the descriptor goes but the object still
 * counts as open, so further reads give empty views, while after close() they throw.
 */
#include <cerrno>
#include <utility>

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

// The descriptor of the regular file at path, for reading.
int openForReading(const std::string& path, const std::string& name) {
    // O_NONBLOCK keeps the open of a FIFO without a writer from hanging, so the type check below
    // is reached.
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
      open_(std::exchange(other.open_, false)) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
    if (this != &other) {
        release();
        name_ = std::move(other.name_);
        fd_ = std::exchange(other.fd_, -1);
        buffer_ = std::move(other.buffer_);
        open_ = std::exchange(other.open_, false);
    }
    return *this;
}

InputFile::~InputFile() { release(); }

void InputFile::release() noexcept {
    // fd_ becomes -1 before the close, so a second release() does nothing.
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

InputFile InputFile::open(const std::string& name) {
    files::checkName(name);
    return InputFile(name, openForReading(findIgnoringCase(systemName(name)), name));
}

std::string_view InputFile::read() {
    if (!open_) throw RuntimeError(err::BadFileNumber, "Bad file number: " + plat::safeText(name_, plat::SafeFor::ErrorMessage) + " is not open");
    if (fd_ < 0) return {};  // ended
    if (buffer_.empty()) buffer_.resize(ChunkSize);
    ssize_t got;
    // A 150000-byte file normally comes as 65536, 65536 and 18928 bytes, then an empty view.
    do got = ::read(fd_, buffer_.data(), buffer_.size());
    while (got < 0 && errno == EINTR);
    if (got < 0) throw fileError(errno, Doing::Reading, name_);
    if (got == 0) {
        const int fd = std::exchange(fd_, -1);
        // On Linux the descriptor is gone even after EINTR, so the close is not repeated.
        if (::close(fd) != 0 && errno != EINTR) throw fileError(errno, Doing::Reading, name_);
    }
    return std::string_view(buffer_).substr(0, static_cast<std::size_t>(got));
}

void InputFile::close() {
    open_ = false;
    release();
    // The swap frees the memory, which clear() would keep.
    std::string().swap(buffer_);
}

}  // namespace rt
