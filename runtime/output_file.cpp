#include <cerrno>
#include <climits>
#include <cstdint>
#include <random>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_errors.h"
#include "os/descriptor.h"
#include "os/temporary_files.h"
#include "os/ways_out.h"
#include "os/write_all.h"
#include "runtime/files.h"
#include "runtime/names.h"
#include "text/safe_text.h"

namespace rt {

using files::Doing;
using files::fileError;
using plat::SafeFor;
using plat::safeText;

namespace {

constexpr std::size_t FlushSize = 64 * 1024;
constexpr int MaxLinkHops = 40;
constexpr std::size_t TemporaryStemMax = 200;

// The file that a chain of symbolic links ends at; path itself when it is no link.
std::string followLinks(std::string path, const std::string& name) {
    for (int hop = 0; hop < MaxLinkHops; ++hop) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::string link(PATH_MAX, '\0');
        const ssize_t size = ::readlink(path.c_str(), link.data(), link.size());
        if (size < 0) throw fileError(errno, Doing::Opening, name);
        if (static_cast<std::size_t>(size) >= link.size()) throw fileError(ENAMETOOLONG, Doing::Opening, name);
        link.resize(static_cast<std::size_t>(size));
        path = link.front() == '/' ? link : joinPath(splitPath(path).directory, link);
    }
    throw fileError(ELOOP, Doing::Opening, name);
}

// Creates ".LAST.XXXXXX" in directory with a fresh random suffix, as mkstemp does, but with
// the given mode so the kernel applies the umask (or a default ACL) as for the file itself.
int createTemporary(const PathParts& target, mode_t mode, std::string& temporary) {
    static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 random(std::random_device{}() ^
                                        (static_cast<std::uint64_t>(::getpid()) << 32));
    const std::string stem = "." + target.last.substr(0, TemporaryStemMax) + ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = stem;
        for (int i = 0; i < 6; ++i) candidate += letters[random() % (sizeof letters - 1)];
        temporary = joinPath(target.directory, candidate);
        plat::SignalsHeld held;
        plat::temporaryFiles::add(temporary);
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd >= 0) return fd;
        const int error = errno;
        plat::temporaryFiles::forget(temporary);
        errno = error;
        if (error != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
}

// Makes the rename last; 0 or the error number. A directory that cannot be opened for
// reading, or a file system without directory sync, leaves nothing more to do.
int syncDirectory(const std::string& directory) {
    plat::Descriptor dir(::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) return 0;
    if (::fsync(dir.get()) != 0 && errno != EINVAL) return errno;
    return dir.close();
}

}  // namespace

OutputFile::OutputFile(std::string name, std::string target, std::string temporary, int fd,
                       std::optional<Earlier> earlier)
    : name_(std::move(name)),
      target_(std::move(target)),
      temporary_(std::move(temporary)),
      fd_(fd),
      earlier_(earlier),
      state_(State::Open) {}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : name_(std::move(other.name_)),
      target_(std::move(other.target_)),
      temporary_(std::exchange(other.temporary_, {})),
      fd_(std::exchange(other.fd_, -1)),
      buffer_(std::move(other.buffer_)),
      earlier_(other.earlier_),
      state_(std::exchange(other.state_, State::Closed)),
      failure_(std::move(other.failure_)) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this != &other) {
        if (state_ == State::Open) discard();
        name_ = std::move(other.name_);
        target_ = std::move(other.target_);
        temporary_ = std::exchange(other.temporary_, {});
        fd_ = std::exchange(other.fd_, -1);
        buffer_ = std::move(other.buffer_);
        earlier_ = other.earlier_;
        state_ = std::exchange(other.state_, State::Closed);
        failure_ = std::move(other.failure_);
    }
    return *this;
}

OutputFile::~OutputFile() {
    if (state_ == State::Open) discard();
}

OutputFile OutputFile::create(const std::string& name) {
    files::checkName(name);
    const std::string target = followLinks(findIgnoringCase(systemName(name)), name);
    const PathParts parts = splitPath(target);

    std::optional<Earlier> earlier;
    struct stat st;
    if (::stat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) throw fileError(EISDIR, Doing::Opening, name);
        if (!S_ISREG(st.st_mode)) throw files::notRegular(name);
        // Refused as an open for writing would refuse it (a read-only file).
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
            throw fileError(errno, Doing::Opening, name);
        earlier = Earlier{st.st_mode & 07777, st.st_uid, st.st_gid};
        // Other names for the same file must go on seeing it.
        if (st.st_nlink > 1) return createInPlace(name, target, *earlier);
    } else if (errno != ENOENT || parts.last.empty()) {
        throw fileError(errno == ENOENT ? ENOTDIR : errno, Doing::Opening, name);
    }

    std::string temporary;
    const int fd = createTemporary(parts, earlier ? (earlier->mode & 0777) : 0666, temporary);
    if (fd < 0) {
        // A folder that takes no new file may still let the file itself be written.
        if (earlier && (errno == EACCES || errno == EPERM)) return createInPlace(name, target, *earlier);
        throw fileError(errno == ENOENT ? ENOTDIR : errno, Doing::Opening, name);
    }
    return OutputFile(name, target, temporary, fd, earlier);
}

OutputFile OutputFile::createInPlace(const std::string& name, const std::string& target, Earlier earlier) {
    const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) throw fileError(errno, Doing::Opening, name);
    return OutputFile(name, target, {}, fd, earlier);
}

void OutputFile::writeLine(std::string_view text) {
    if (state_ == State::Failed) throw *failure_;
    if (state_ == State::Closed)
        throw RuntimeError(err::BadFileNumber,
                           "Bad file number: " + safeText(name_, SafeFor::ErrorMessage) + " is not open");
    buffer_.append(text);
    buffer_ += "\r\n";
    // In place, every byte waits for close(), which first reserves room for all of them.
    if (!inPlace() && buffer_.size() >= FlushSize) flush();
}

void OutputFile::close() {
    if (state_ == State::Closed) return;
    if (state_ == State::Failed) throw *failure_;
    if (inPlace()) return closeInPlace();
    flush();
    if (earlier_) {
        struct stat st;
        if (::fstat(fd_, &st) != 0) fail(errno);
        if (st.st_uid != earlier_->owner || st.st_gid != earlier_->group) {
            // Keeps the owner where the system allows it; a user who may not give files
            // away still gets the save, owned by that user.
            [[maybe_unused]] const int kept = ::fchown(fd_, earlier_->owner, earlier_->group);
        }
        if (::fchmod(fd_, earlier_->mode) != 0) fail(errno);
    }
    if (::fsync(fd_) != 0 && errno != EINVAL) fail(errno);
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) fail(errno);
    {
        plat::SignalsHeld held;
        if (::rename(temporary_.c_str(), target_.c_str()) != 0) fail(errno);
        plat::temporaryFiles::forget(temporary_);
    }
    temporary_.clear();
    state_ = State::Closed;
    if (const int error = syncDirectory(splitPath(target_).directory))
        throw fileError(error, Doing::Writing, name_);
}

void OutputFile::closeInPlace() {
    const auto size = static_cast<off_t>(buffer_.size());
    if (size > 0) {
        if (const int error = ::posix_fallocate(fd_, 0, size)) fail(error);
    }
    const plat::WriteResult result = plat::writeAll(fd_, buffer_);
    if (!result.ok()) fail(result.error);
    buffer_.clear();
    if (::ftruncate(fd_, size) != 0) fail(errno);
    if (::fsync(fd_) != 0 && errno != EINVAL) fail(errno);
    const int fd = std::exchange(fd_, -1);
    state_ = State::Closed;
    if (::close(fd) != 0) throw fileError(errno, Doing::Writing, name_);
}

void OutputFile::flush() {
    const plat::WriteResult result = plat::writeAll(fd_, buffer_);
    if (!result.ok()) fail(result.error);
    buffer_.clear();
}

void OutputFile::fail(int error) {
    discard();
    // The directory went away under the save.
    if (error == ENOENT) error = ENOTDIR;
    failure_ = fileError(error, Doing::Writing, name_);
    state_ = State::Failed;
    throw *failure_;
}

void OutputFile::discard() noexcept {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    if (!temporary_.empty()) {
        plat::SignalsHeld held;
        ::unlink(temporary_.c_str());
        plat::temporaryFiles::forget(temporary_);
    }
    temporary_.clear();
    buffer_.clear();
    state_ = State::Closed;
}

}  // namespace rt
