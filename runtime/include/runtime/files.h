#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

#include "os/descriptor.h"
#include "os/replacement_file.h"
#include "runtime/errors.h"
#include "runtime/names.h"

namespace rt {

// Every failure below is a RuntimeError naming the file as typed:
//   53 file not found; 76 path not found (a directory part missing or not a directory);
//   75 path/file access error (permission refused, a symbolic link the system refuses to
//      follow, a directory or other non-regular file given as the file, too many symbolic
//      links); 70 permission denied (read-only file system, the write-protected disk of DOS;
//      a file another program holds); 64 bad file name (empty, a NUL byte, too long); 67 too
//      many files open; 61 disk full (ENOSPC, EDQUOT, EFBIG);
//   57 device I/O error with the system's text for anything else.
// Names: a backslash is a directory separator; a name that does not exist as typed is found
// ignoring case (findIgnoringCase in names.h), for reading and for saving alike.

// A file read a chunk at a time, so that a reader that stops early holds no more of the file
// than one chunk. The bytes come as they are: what they mean is the reader's.
class InputFile {
public:
    static constexpr std::size_t ChunkSize = 64 * 1024;

    static InputFile open(const std::string& name);

    InputFile(InputFile&& other) noexcept;
    InputFile& operator=(InputFile&& other) noexcept;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    // The next bytes, at most ChunkSize, valid until the next call; empty once the file has
    // ended. 52 when the file is closed.
    std::string_view read();
    void close();
    const std::string& name() const { return name_; }

private:
    InputFile(std::string name, int fd);
    void release() noexcept;

    std::string name_;
    int fd_ = -1;
    std::string buffer_;
    bool open_ = false;
};

// A file being saved. The lines go to a hidden temporary file next to the target
// (".NAME.XXXXXX"), which close() puts in the target's place in one step
// (plat::ReplacementFile); until then, and whenever the save fails or the object is
// destroyed unclosed, the earlier file stays as it was, and every way out of the program
// removes the temporary file. A target that is a symbolic link has the file it points to
// replaced, where the system's own open follows the link (not another user's link in a
// shared sticky folder, under fs.protected_symlinks). The save is made in place instead
// when the target has other hard links (they keep seeing one file) or when its folder
// refuses a new file but the file itself is writable: close() then takes the file's lock
// (flock), waiting a few seconds for another save that holds it before error 70, reserves
// the new size, so that a full disk fails before a byte changes, and writes, truncates and
// syncs with the ending signals held, so that one finds the earlier file or the new one.
// Writing beyond a file size limit raises SIGXFSZ: the program must ignore that signal to
// get error 61 instead.
class OutputFile {
public:
    static OutputFile create(const std::string& name);

    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&& other) noexcept;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    // The text, then CR LF. Lines are buffered; a write error shows here or at close().
    void writeLine(std::string_view text);
    // Writes, syncs, gives the file the earlier file's permissions (a new file gets 0666 less
    // the umask) and renames it over the target. After a failure every later call repeats it.
    void close();
    const std::string& name() const { return name_; }

private:
    struct Earlier {
        mode_t mode;
        uid_t owner;
        gid_t group;
    };
    enum class State { Open, Closed, Failed };

    OutputFile(std::string name, std::optional<Earlier> earlier);
    static OutputFile createInPlace(const std::string& name, const std::string& path, const struct stat& reached,
                                    Earlier earlier);
    void lockInPlace();
    bool inPlace() const { return inPlace_.valid(); }
    int fd() const { return inPlace() ? inPlace_.get() : replacement_.fd(); }
    void flush();
    void closeReplacing();
    void closeInPlace();
    [[noreturn]] void fail(int error);
    [[noreturn]] void fail(RuntimeError failure);
    void discard() noexcept;

    std::string name_;
    plat::ReplacementFile replacement_;  // the new file, unless the save is in place
    plat::Descriptor inPlace_;           // the target itself, in place
    std::string buffer_;
    std::optional<Earlier> earlier_;
    State state_ = State::Closed;
    std::optional<RuntimeError> failure_;
};

// Names of the regular files (symbolic links to them included) in directory that match the
// DOS pattern ignoring case, in listing order (nameLess). A directory part in the pattern
// ("SUB\*.DTA") is taken relative to directory.
std::vector<std::string> matchingNames(std::string_view pattern, const std::string& directory = ".");

}  // namespace rt
