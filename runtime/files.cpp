/*
 * Reads and writes text files line by line and lists the regular files that match a pattern. An
 * InputFile fills a buffer from its descriptor, and readLine() cuts lines from it. An OutputFile
 * normally collects lines in a temporary file beside the target, and close() renames it over the
 * target; where a rename would not do, the lines wait in memory and close() rewrites the target
 * itself. An output file that is not closed is discarded. Failures on a file become RuntimeErrors
 * carrying the name as the caller gave it, whatever path was opened.
 */
#include "runtime/files.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <random>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "os/temporary_files.h"
#include "os/ways_out.h"
#include "os/write_all.h"

namespace rt {

namespace {

constexpr std::size_t FlushSize = 64 * 1024;
constexpr std::size_t ReadSize = 64 * 1024;
constexpr int MaxLinkHops = 40;
// A dot, 200 bytes, another dot and six random characters make 208 bytes, within the 255 that
// Linux allows for one name.
constexpr std::size_t TemporaryStemMax = 200;

enum class Doing { Opening, Reading, Writing };

// The name as a message can hold it (what() would end at a NUL byte).
std::string shown(std::string_view name) {
    std::string text;
    for (char c : name) {
        if (c == '\0')
            text += "\\0";
        else
            text += c;
    }
    return text;
}

RuntimeError fileError(int error, Doing doing, std::string_view name) {
    const std::string file = shown(name);
    const std::string why = std::string(" (") + std::strerror(error) + ")";
    // At an open EINVAL counts as a bad name, though errorNumberFor() knows it only as a device
    // error. The number then selects the words, and one without a case here ends up in the device
    // message below.
    const int number = error == EINVAL && doing == Doing::Opening ? err::BadFileName : errorNumberFor(error);
    switch (number) {
    case err::FileNotFound: return {number, "File not found: " + file};
    case err::PathNotFound: return {number, "Path not found: " + file};
    case err::PathFileAccessError: return {number, "Path/File access error: " + file + why};
    case err::PermissionDenied: return {number, "Permission denied: " + file + why};
    case err::BadFileName: return {number, "Bad file name: " + file + why};
    case err::TooManyFiles: return {number, "Too many files open: " + file + why};
    case err::DiskFull: return {number, "Disk full writing " + file + why};
    case err::OutOfMemory: return {number, "Out of memory: " + file};
    default: break;
    }
    const char* verb = doing == Doing::Opening ? "opening " : doing == Doing::Reading ? "reading " : "writing ";
    return {number, "Device I/O error " + std::string(verb) + file + ": " + std::strerror(error)};
}

RuntimeError notRegular(std::string_view name) {
    return {err::PathFileAccessError, "Path/File access error: " + shown(name) + " (not a regular file)"};
}

// Refuses what no file system takes, before the name reaches one.
void checkName(const std::string& name) {
    if (name.empty()) throw RuntimeError(err::BadFileName, "Bad file name: empty name");
    if (name.find('\0') != std::string::npos)
        throw RuntimeError(err::BadFileName, "Bad file name: " + shown(name) + " (NUL byte)");
    std::size_t start = 0;
    for (std::size_t slash; (slash = name.find_first_of("/\\", start)) != std::string::npos; start = slash + 1) {
        if (slash - start > NAME_MAX) throw fileError(ENAMETOOLONG, Doing::Opening, name);
    }
    if (name.size() - start > NAME_MAX || name.size() >= PATH_MAX)
        throw fileError(ENAMETOOLONG, Doing::Opening, name);
}

// A missing file whose directory is missing too is a missing path.
int openingError(int error, const std::string& path) {
    if (error != ENOENT) return error;
    const std::string directory = splitPath(path).directory;
    if (directory.empty()) return error;
    struct stat st;
    if (::stat(directory.c_str(), &st) != 0) return (errno == ENOENT || errno == ENOTDIR) ? ENOTDIR : error;
    return S_ISDIR(st.st_mode) ? error : ENOTDIR;
}

// Owns a descriptor and closes it when the scope ends, a throw included, unless release() or
// close() has taken it first; -1 stands for none.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    // Closes now; the error number of a failed close, else 0.
    int close() {
        const int result = ::close(fd_);
        fd_ = -1;
        return result == 0 ? 0 : errno;
    }

private:
    int fd_;
};

// The descriptor of the regular file at path, for reading.
int openForReading(const std::string& path, const std::string& name) {
    // O_NONBLOCK keeps the open from waiting on a FIFO without a writer, which the type check then
    // refuses. fstat() asks about the open descriptor, so the answer concerns the very file that
    // will be read.
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (file.get() < 0) throw fileError(openingError(errno, path), Doing::Opening, name);
    struct stat st;
    if (::fstat(file.get(), &st) != 0) throw fileError(errno, Doing::Opening, name);
    if (S_ISDIR(st.st_mode)) throw fileError(EISDIR, Doing::Opening, name);
    if (!S_ISREG(st.st_mode)) throw notRegular(name);
    return file.release();
}

// The file that a chain of symbolic links ends at; path itself when it is no link.
std::string followLinks(std::string path, const std::string& name) {
    // OutputFile::create() needs the end of the chain, because a rename onto a link would replace
    // the link instead of the file behind it. A link that leads nowhere gives the missing path, so
    // the file is created there.
    for (int hop = 0; hop < MaxLinkHops; ++hop) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::string link(PATH_MAX, '\0');
        const ssize_t size = ::readlink(path.c_str(), link.data(), link.size());
        if (size < 0) throw fileError(errno, Doing::Opening, name);
        if (static_cast<std::size_t>(size) >= link.size()) throw fileError(ENAMETOOLONG, Doing::Opening, name);
        link.resize(static_cast<std::size_t>(size));
        // A relative link counts from the directory holding the link: docs/a pointing to b leads
        // to docs/b.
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
        // The name is registered before the file exists, and with signals held, so that no file is
        // left behind unlisted. If the open fails the name is forgotten at once, since with EEXIST
        // it belongs to a file this call did not make.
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
    Descriptor dir(::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) return 0;
    if (::fsync(dir.get()) != 0 && errno != EINVAL) return errno;
    return dir.close();
}

}  // namespace

// ---- InputFile ----

InputFile::InputFile(std::string name, int fd) : name_(std::move(name)), fd_(fd), open_(true) {}

// The source is left closed with no descriptor, so its destructor closes nothing and readLine() on
// it reports a file that is not open.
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

// fd_ may already be -1 while open_ is true: fill() closes the descriptor at the end of the file,
// with lines still waiting in the buffer.
void InputFile::release() noexcept {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

InputFile InputFile::open(const std::string& name) {
    checkName(name);
    return InputFile(name, openForReading(findIgnoringCase(systemName(name)), name));
}

// Adds the next block to the buffer after dropping what readLine() has used, and tells whether new
// text came. It moves next_ to 0, so positions in buffer_ taken earlier no longer hold.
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
    // A 0x1A byte ends the text wherever it stands: it and what follows are dropped, and the file
    // is closed as at a real end. The search starts at had because older bytes have been searched
    // already.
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
    if (!open_) throw RuntimeError(err::BadFileNumber, "Bad file number: " + shown(name_) + " is not open");
    if (atEnd()) throw RuntimeError(err::InputPastEnd, "Input past end of " + shown(name_) + where);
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
            // Past MaxLine + 1 characters fill() is not called, so a file without line feeds fails
            // early instead of being read whole.
            complete = line.size() <= MaxLine + 1 && !fill();  // the last line has no line end
        }
        // A line not yet ended may still hold the CR of its line end.
        if (line.size() > (complete ? MaxLine : MaxLine + 1))
            throw RuntimeError(err::StringTooLong, "String too long in " + shown(name_) + where);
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

// ---- OutputFile ----

OutputFile::OutputFile(std::string name, std::string target, std::string temporary, int fd,
                       std::optional<Earlier> earlier)
    : name_(std::move(name)),
      target_(std::move(target)),
      temporary_(std::move(temporary)),
      fd_(fd),
      earlier_(earlier),
      state_(State::Open) {}

// The source becomes Closed and loses its temporary name, so its destructor does not remove the
// file that now belongs to this object.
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
    checkName(name);
    const std::string target = followLinks(findIgnoringCase(systemName(name)), name);
    const PathParts parts = splitPath(target);

    std::optional<Earlier> earlier;
    struct stat st;
    if (::stat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) throw fileError(EISDIR, Doing::Opening, name);
        if (!S_ISREG(st.st_mode)) throw notRegular(name);
        // Refused as an open for writing would refuse it (a read-only file).
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
            throw fileError(errno, Doing::Opening, name);
        // Kept for close(), which puts the owner and the full mode on the new file; 07777 includes
        // the set-ID and sticky bits, which the temporary file is created without.
        earlier = Earlier{st.st_mode & 07777, st.st_uid, st.st_gid};
        // Other names for the same file must go on seeing it.
        if (st.st_nlink > 1) return createInPlace(name, target, *earlier);
    } else if (errno != ENOENT || parts.last.empty()) {
        throw fileError(errno == ENOENT ? ENOTDIR : errno, Doing::Opening, name);
    }

    std::string temporary;
    // A new file asks for 0666 and lets the umask cut it down; a replacement asks for no more than
    // the old permission bits.
    const int fd = createTemporary(parts, earlier ? (earlier->mode & 0777) : 0666, temporary);
    if (fd < 0) {
        // A folder that takes no new file may still let the file itself be written.
        if (earlier && (errno == EACCES || errno == EPERM)) return createInPlace(name, target, *earlier);
        // With O_CREAT, ENOENT means that the directory is missing, so the report is a missing
        // path, not a missing file.
        throw fileError(errno == ENOENT ? ENOTDIR : errno, Doing::Opening, name);
    }
    return OutputFile(name, target, temporary, fd, earlier);
}

OutputFile OutputFile::createInPlace(const std::string& name, const std::string& target, Earlier earlier) {
    // There is no O_TRUNC: the old contents stay until close() has reserved room for the new ones.
    // The empty temporary name tells discard() that there is nothing to remove.
    const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) throw fileError(errno, Doing::Opening, name);
    return OutputFile(name, target, {}, fd, earlier);
}

void OutputFile::writeLine(std::string_view text) {
    if (state_ == State::Failed) throw *failure_;
    if (state_ == State::Closed)
        throw RuntimeError(err::BadFileNumber, "Bad file number: " + shown(name_) + " is not open");
    buffer_.append(text);
    buffer_ += "\r\n";
    // In place, every byte waits for close(), which first reserves room for all of them.
    if (!inPlace() && buffer_.size() >= FlushSize) flush();
}

// The order protects the earlier file: the data is flushed, given its owner and mode, synced and
// closed before the rename puts it in place. A failure up to and including the rename goes through
// fail(), which removes the temporary file and leaves the target as it was.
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
        // The mode comes after fchown(), since a change of owner can clear the set-ID bits.
        if (::fchmod(fd_, earlier_->mode) != 0) fail(errno);
    }
    if (::fsync(fd_) != 0 && errno != EINVAL) fail(errno);
    // fd_ is emptied first so that discard(), if the close fails, does not close the same number
    // twice.
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) fail(errno);
    {
        plat::SignalsHeld held;
        if (::rename(temporary_.c_str(), target_.c_str()) != 0) fail(errno);
        plat::temporaryFiles::forget(temporary_);
    }
    temporary_.clear();
    state_ = State::Closed;
    // The save is in place by now and the state is Closed, so a failure here is thrown directly,
    // with nothing to discard, and a second close() returns quietly.
    if (const int error = syncDirectory(splitPath(target_).directory))
        throw fileError(error, Doing::Writing, name_);
}

void OutputFile::closeInPlace() {
    const auto size = static_cast<off_t>(buffer_.size());
    if (size > 0) {
        // posix_fallocate() returns the error instead of setting errno, and refuses a length of 0,
        // hence the test. Running out of room shows here, before an old byte is overwritten.
        if (const int error = ::posix_fallocate(fd_, 0, size)) fail(error);
    }
    const plat::WriteResult result = plat::writeAll(fd_, buffer_);
    if (!result.ok()) fail(result.error);
    buffer_.clear();
    // Cuts the tail of a longer old file: 120 new bytes over 500 old ones leave a size of 500
    // until this call makes it 120.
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

// Always throws. The error arrives as a value because discard() may change errno, and the state is
// set after discard(), which leaves it Closed. The stored failure is what later calls of
// writeLine() and close() throw again.
void OutputFile::fail(int error) {
    discard();
    // The directory went away under the save.
    if (error == ENOENT) error = ENOTDIR;
    failure_ = fileError(error, Doing::Writing, name_);
    state_ = State::Failed;
    throw *failure_;
}

// Removes the temporary file only; target_ is not touched. Signals are held so that the file and
// its entry in the list go together.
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

// ---- Listing ----

std::vector<std::string> matchingNames(std::string_view pattern, const std::string& directory) {
    const PathParts parts = splitPath(withSlashes(pattern));
    std::string where = directory.empty() ? "." : directory;
    if (!parts.directory.empty())
        where = parts.directory.front() == '/' ? parts.directory : joinPath(where, parts.directory);
    const std::string wanted = parts.last.empty() ? "*" : parts.last;

    DIR* dir = ::opendir(findIgnoringCase(where).c_str());
    if (!dir) throw fileError(errno == ENOENT ? ENOTDIR : errno, Doing::Reading, where);
    std::vector<std::string> names;
    for (;;) {
        // readdir() returns null both at the end and on an error; errno, cleared first, tells them
        // apart.
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) break;
        const std::string_view candidate = entry->d_name;
        if (candidate == "." || candidate == ".." || !wildcardMatch(wanted, candidate)) continue;
        struct stat st;
        // Flag 0 follows links, so a link to a regular file is listed; one that leads nowhere
        // fails the call and is passed over.
        if (::fstatat(::dirfd(dir), entry->d_name, &st, 0) == 0 && S_ISREG(st.st_mode))
            names.emplace_back(candidate);
    }
    const int error = errno;
    ::closedir(dir);
    if (error != 0) throw fileError(error, Doing::Reading, where);
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return nameLess(a, b); });
    return names;
}

}  // namespace rt
