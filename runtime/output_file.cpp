#include <cerrno>
#include <chrono>
#include <climits>
#include <ctime>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_errors.h"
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
// How long a save in place waits for another that holds the file, and how
// often it looks.
constexpr std::chrono::seconds LockWait{3};
constexpr long LockPoll = 10'000'000;  // nanoseconds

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

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool sameFile(const std::string& path, const struct stat& reached) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && sameFile(st, reached);
}

}  // namespace

OutputFile::OutputFile(std::string name, std::optional<Earlier> earlier)
    : name_(std::move(name)), earlier_(earlier), state_(State::Open) {}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : name_(std::move(other.name_)),
      replacement_(std::move(other.replacement_)),
      inPlace_(std::move(other.inPlace_)),
      buffer_(std::move(other.buffer_)),
      earlier_(other.earlier_),
      state_(std::exchange(other.state_, State::Closed)),
      failure_(std::move(other.failure_)) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this != &other) {
        if (state_ == State::Open) discard();
        name_ = std::move(other.name_);
        replacement_ = std::move(other.replacement_);
        inPlace_ = std::move(other.inPlace_);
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
    const std::string path = findIgnoringCase(systemName(name));
    // The file the system's own open reaches by the name, links and all, so
    // that its rules for following links (fs.protected_symlinks) hold for the
    // save as they do for any open; the links are then followed to know the
    // folder for the new file, and must lead to that same file.
    plat::Descriptor reached(::open(path.c_str(), O_PATH | O_CLOEXEC));
    if (!reached && errno != ENOENT) throw fileError(errno, Doing::Opening, name);
    const std::string target = followLinks(path, name);

    std::optional<Earlier> earlier;
    struct stat st;
    if (reached) {
        if (::fstat(reached.get(), &st) != 0) throw fileError(errno, Doing::Opening, name);
        if (S_ISDIR(st.st_mode)) throw fileError(EISDIR, Doing::Opening, name);
        if (!S_ISREG(st.st_mode)) throw files::notRegular(name);
        if (!sameFile(target, st)) throw fileError(EBUSY, Doing::Opening, name);
        // Refused as an open for writing would refuse it (a read-only file).
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
            throw fileError(errno, Doing::Opening, name);
        earlier = Earlier{st.st_mode & 07777, st.st_uid, st.st_gid};
        // Other names for the same file must go on seeing it.
        if (st.st_nlink > 1) return createInPlace(name, path, st, *earlier);
    } else if (splitPath(target).last.empty()) {
        throw fileError(ENOTDIR, Doing::Opening, name);
    }

    OutputFile file(name, earlier);
    if (const int error = file.replacement_.create(target, earlier ? (earlier->mode & 0777) : 0666)) {
        // A folder that takes no new file may still let the file itself be written.
        if (earlier && (error == EACCES || error == EPERM)) return createInPlace(name, path, st, *earlier);
        throw fileError(error == ENOENT ? ENOTDIR : error, Doing::Opening, name);
    }
    return file;
}

OutputFile OutputFile::createInPlace(const std::string& name, const std::string& path, const struct stat& reached,
                                     Earlier earlier) {
    OutputFile file(name, earlier);
    file.inPlace_.reset(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!file.inPlace_) throw fileError(errno, Doing::Opening, name);
    struct stat st;
    if (::fstat(file.fd(), &st) != 0) throw fileError(errno, Doing::Opening, name);
    if (!sameFile(st, reached)) throw fileError(EBUSY, Doing::Opening, name);
    return file;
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
    if (inPlace())
        closeInPlace();
    else
        closeReplacing();
}

void OutputFile::closeReplacing() {
    flush();
    if (earlier_) {
        struct stat st;
        if (::fstat(fd(), &st) != 0) fail(errno);
        if (st.st_uid != earlier_->owner || st.st_gid != earlier_->group) {
            // Keeps the owner where the system allows it; a user who may not give files
            // away still gets the save, owned by that user.
            [[maybe_unused]] const int kept = ::fchown(fd(), earlier_->owner, earlier_->group);
        }
        if (::fchmod(fd(), earlier_->mode) != 0) fail(errno);
    }
    const plat::ReplacementFile::Outcome outcome = replacement_.commit();
    if (!outcome.replaced) fail(outcome.error);
    state_ = State::Closed;
    if (outcome.error != 0) throw fileError(outcome.error, Doing::Writing, name_);
}

void OutputFile::closeInPlace() {
    lockInPlace();
    const auto size = static_cast<off_t>(buffer_.size());
    {
        // An ending signal waits until the file is the new one: until then it
        // may be the earlier one grown, the new contents before the earlier
        // tail, or unsynced.
        const plat::SignalsHeld held;
        if (size > 0) {
            if (const int error = ::posix_fallocate(fd(), 0, size)) fail(error);
        }
        flush();
        if (::ftruncate(fd(), size) != 0) fail(errno);
        if (const int error = inPlace_.sync()) fail(error);
    }
    state_ = State::Closed;
    // Closing lets go of the lock.
    if (const int error = inPlace_.close()) throw fileError(error, Doing::Writing, name_);
}

void OutputFile::lockInPlace() {
    const auto deadline = std::chrono::steady_clock::now() + LockWait;
    while (::flock(fd(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        // A file system without locks leaves the save to itself.
        if (errno != EWOULDBLOCK) return;
        if (std::chrono::steady_clock::now() >= deadline) fail(files::inUse(name_));
        const timespec pause{0, LockPoll};
        ::clock_nanosleep(CLOCK_MONOTONIC, 0, &pause, nullptr);
    }
}

void OutputFile::flush() {
    const plat::WriteResult result = plat::writeAll(fd(), buffer_);
    if (!result.ok()) fail(result.error);
    buffer_.clear();
}

void OutputFile::fail(int error) {
    // The directory went away under the save.
    if (error == ENOENT) error = ENOTDIR;
    fail(fileError(error, Doing::Writing, name_));
}

void OutputFile::fail(RuntimeError failure) {
    discard();
    failure_ = std::move(failure);
    state_ = State::Failed;
    throw *failure_;
}

void OutputFile::discard() noexcept {
    replacement_.discard();
    inPlace_.reset();
    buffer_.clear();
    state_ = State::Closed;
}

}  // namespace rt
