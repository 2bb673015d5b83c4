/*
 * Exercises reading, saving and name lookup in rt on a real file system, inside a temporary
 * directory made for each test. The cases are mostly tables whose rows set up files, run one
 * operation and then check its error number, the file's bytes and the directory listing, so that a
 * stray temporary file shows up. Saves go through create, writeLine and close, and the target
 * keeps its old contents until close. Operations that need lower privileges or process limits run
 * in a forked child, which sends the error it met back through a pipe.
 */
#include "runtime/files.h"

#include <gtest/gtest.h>

#include "support/ci.h"
#include "support/files.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using testing_support::CurrentDir;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

// Serves as both user and group id. It is passed to the system as a number, so no account of that
// id has to exist.
constexpr uid_t unprivilegedId = 65534;

// Sorted in byte order because readdir promises none, so callers can compare with a literal list.
// A directory that cannot be opened gives the same empty list as an empty one.
std::vector<std::string> entries(const std::string& directory) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(directory.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Hands a path to the unprivileged user that inChild() runs as when the tests run as root.
void giveAway(const std::string& path) {
    // For an ordinary user this does nothing, since the child then keeps the same user id as the
    // test. A failed ASSERT here returns from this helper alone; the calling test goes on.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(path.c_str(), unprivilegedId, unprivilegedId), 0) << path;
    }
}

struct Outcome {
    int number;  // of the RuntimeError raised; -1 none; -2 the child could not run the body
    std::string message;
};

// Runs body in a forked child and brings back the error it raised. With unprivileged set
// and the tests running as root, the child first becomes an ordinary user, for whom
// permission bits really refuse access.
Outcome inChild(const std::function<void()>& body, bool unprivileged = false) {
    // Carries one report from child to parent: a number, a space and the message, for example "-1
    // no error".
    int channel[2];
    if (::pipe(channel) != 0) return {-2, "pipe failed"};
    // Forking keeps changed ids, resource limits and signal settings out of the test process,
    // where they would affect later tests.
    const pid_t pid = ::fork();
    if (pid < 0) return {-2, "fork failed"};
    if (pid == 0) {
        ::close(channel[0]);
        std::string report;
        // The groups must go before the user id: once setuid has given up root, the process may no
        // longer change its groups.
        if (unprivileged && ::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(unprivilegedId) != 0 || ::setuid(unprivilegedId) != 0)) {
            report = "-2 could not drop privileges";
        } else {
            try {
                body();
                report = "-1 no error";
            } catch (const rt::RuntimeError& e) {
                report = std::to_string(e.number()) + " " + e.what();
            } catch (const std::exception& e) {
                report = std::string("-2 ") + e.what();
            }
        }
        // A write to a pipe may take fewer bytes than offered, hence the loop. The child then
        // leaves through _exit, so it does not return into the test and destroy its copy of the
        // fixture, whose directory the parent still uses.
        std::size_t done = 0;
        while (done < report.size()) {
            const ssize_t wrote = ::write(channel[1], report.data() + done, report.size() - done);
            if (wrote <= 0) break;
            done += static_cast<std::size_t>(wrote);
        }
        ::_exit(0);
    }
    ::close(channel[1]);
    // The parent has closed its own write end by now; with that still open, read would wait
    // forever instead of reporting the end once the child exits.
    std::string report;
    char chunk[512];
    ssize_t got;
    while ((got = ::read(channel[0], chunk, sizeof chunk)) > 0) report.append(chunk, static_cast<std::size_t>(got));
    ::close(channel[0]);
    // Waiting comes after the pipe is drained, because a child blocked on a full pipe would not
    // exit.
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A crash or a non-zero exit becomes -2, which no table expects, so it cannot pass for an
    // ordinary result.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {-2, "child ended abnormally: " + report};
    std::istringstream in(report);
    // With an empty report the extraction stops before it touches number, which therefore stays
    // -2.
    Outcome outcome{-2, ""};
    in >> outcome.number;
    std::getline(in >> std::ws, outcome.message);
    return outcome;
}

// Passes when body raises a RuntimeError with this number whose text contains inMessage somewhere.
// Exceptions of unrelated types are not caught here and reach the test framework as failures.
template <class Body>
void expectError(Body&& body, int number, const std::string& inMessage) {
    try {
        body();
        ADD_FAILURE() << "no error; expected " << number;
    } catch (const rt::RuntimeError& e) {
        EXPECT_EQ(e.number(), number) << e.what();
        EXPECT_NE(std::string(e.what()).find(inMessage), std::string::npos)
            << "message \"" << e.what() << "\" lacks \"" << inMessage << "\"";
    }
}

// Every byte of the file through InputFile.
std::string readAllBytes(const std::string& name) {
    auto file = rt::InputFile::open(name);
    std::string bytes;
    // An empty view marks the end of the file. Each chunk is copied before the next read, so
    // nothing here depends on how long a view stays valid.
    for (std::string_view chunk; !(chunk = file.read()).empty();) bytes += chunk;
    file.close();
    return bytes;
}

// The lines of a file as the saves write them, each ended by CR LF.
std::vector<std::string> readAllLines(const std::string& name) {
    const std::string bytes = readAllBytes(name);
    std::vector<std::string> lines;
    // Stepping by end + 2 skips the CR LF. For "Q\r\nA\r\n" the lines start at 0 and 3, and the
    // next start, 6, equals the size and ends the loop. An empty file gives no lines.
    for (std::size_t at = 0, end; at < bytes.size(); at = end + 2) {
        end = bytes.find("\r\n", at);
        if (end == std::string::npos) {
            ADD_FAILURE() << name << " does not end in CR LF";
            break;
        }
        lines.push_back(bytes.substr(at, end - at));
    }
    return lines;
}

// The save takes effect at close. If writeLine throws, close is skipped and the file object is
// destroyed unclosed, which abandons the save.
void save(const std::string& name, const std::vector<std::string>& lines) {
    auto file = rt::OutputFile::create(name);
    for (const auto& line : lines) file.writeLine(line);
    file.close();
}

class FilesTest : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    // Must stay declared before dir_, which is initialised from it; members are initialised in
    // declaration order.
    TempDir temp_;
    const std::string dir_ = temp_.path().string();
};

TEST_F(FilesTest, ReadGivesEveryByteInChunksThenNothing) {
    // Past two whole chunks, with the bytes a question file gives meaning to.
    std::string bytes;
    // The length 7 is given because the text holds a NUL at which a plain C string would end; it
    // also takes in the literal's own terminator. The appended counter makes the pieces differ, so
    // a lost or repeated chunk changes the result.
    for (std::size_t i = 0; bytes.size() < 2 * rt::InputFile::ChunkSize + 1000; ++i)
        bytes += std::string("A\r\n\x1a\0\xff", 7) + std::to_string(i);
    // The lone 0x1A byte is the old DOS end-of-file mark. It has to arrive as ordinary data, as it
    // does in the middle of the long contents.
    for (const std::string& contents : {std::string(), std::string("\x1a"), bytes}) {
        SCOPED_TRACE(contents.size());
        const std::string name = path("TALO.DTA");
        writeFile(name, contents);
        auto file = rt::InputFile::open(name);
        EXPECT_EQ(file.name(), name);
        std::string got;
        for (std::string_view chunk; !(chunk = file.read()).empty();) {
            EXPECT_LE(chunk.size(), rt::InputFile::ChunkSize);
            got += chunk;
        }
        EXPECT_EQ(got, contents);
        EXPECT_TRUE(file.read().empty()) << "the end stays the end";
        file.close();
    }
}

TEST_F(FilesTest, ClosedFilesRefuseUse) {
    writeFile(path("TALO.DTA"), "A\r\n");
    auto input = rt::InputFile::open(path("TALO.DTA"));
    input.close();
    // The message still names the file, so the name has to outlive the closing.
    expectError([&] { input.read(); }, rt::err::BadFileNumber, "TALO.DTA is not open");

    auto output = rt::OutputFile::create(path("NEW.DTA"));
    output.close();
    // Closing a second time must raise nothing.
    output.close();
    expectError([&] { output.writeLine("X"); }, rt::err::BadFileNumber, "NEW.DTA");
    // The line refused after close has not reached the file.
    EXPECT_EQ(readFile(path("NEW.DTA")), "");
}


// Writes root/relative, making its directories first.
void makeFile(const std::string& root, const std::string& relative, const std::string& bytes) {
    // Creates every leading directory in turn: for "sub/deep/X.DTA" first sub, then sub/deep. The
    // result of mkdir is ignored because a directory may exist already from an earlier call.
    for (std::size_t at = 0; (at = relative.find('/', at)) != std::string::npos; ++at)
        ::mkdir((root + "/" + relative.substr(0, at)).c_str(), 0755);
    writeFile(root + "/" + relative, bytes);
}

TEST_F(FilesTest, FindsNamesIgnoringCaseForReadingAndSaving) {
    struct Case {
        const char* what;
        std::vector<std::string> files;
        std::string typed;
        std::string found;
    };
    // Several rows hold names that differ only in case, so the test directory must be on a
    // case-sensitive file system. In byte order capitals precede small letters, which puts
    // TALO.DTA before Talo.dta and talo.dta.
    const std::vector<Case> cases = {
        {"small letters find capitals", {"TALO.DTA"}, "talo.dta", "TALO.DTA"},
        {"capitals find small letters", {"myset.dta"}, "MYSET.DTA", "myset.dta"},
        {"an exact match wins", {"talo.dta", "TALO.DTA"}, "talo.dta", "talo.dta"},
        {"else the first in byte order", {"talo.dta", "Talo.dta", "TALO.DTA"}, "tALO.dta", "TALO.DTA"},
        {"directory found ignoring case", {"Sub/TALO.DTA"}, "SUB/talo.dta", "Sub/TALO.DTA"},
        {"backslash separates directories", {"sub/deep/X.DTA"}, "sub\\deep\\X.DTA", "sub/deep/X.DTA"},
        {"backslash and case together", {"Sub/Deep/TALO.DTA"}, "sub\\DEEP\\Talo.Dta", "Sub/Deep/TALO.DTA"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        // A numbered directory per row keeps the spellings of one case from matching in another.
        const std::string root = path(std::to_string(i));
        ASSERT_EQ(::mkdir(root.c_str(), 0755), 0);
        // The file's contents are its own relative name, so the line read back tells which of the
        // candidates was opened.
        for (const std::string& file : c.files) makeFile(root, file, file + "\r\n");
        EXPECT_EQ(readAllLines(root + "/" + c.typed), std::vector<std::string>{c.found});

        // A save under the typed name replaces that same file and adds none.
        const std::string directory = root + "/" + rt::splitPath(c.found).directory;
        const auto before = entries(directory);
        save(root + "/" + c.typed, {"SAVED"});
        EXPECT_EQ(readFile(root + "/" + c.found), "SAVED\r\n");
        EXPECT_EQ(entries(directory), before);
    }
}

TEST_F(FilesTest, RelativeNamesAndTheirMessages) {
    makeFile(dir_, "Sub/TALO.DTA", "Q\r\nA\r\n");
    // Relative names are resolved from here on against the test directory.
    CurrentDir here(dir_);
    EXPECT_EQ(readAllLines("sub\\talo.dta"), (std::vector<std::string>{"Q", "A"}));
    try {
        rt::InputFile::open("MYSET.DTA");
        ADD_FAILURE() << "opened a missing file";
    } catch (const rt::RuntimeError& e) {
        EXPECT_EQ(e.number(), rt::err::FileNotFound);
        // The message repeats the name as typed, with no directory put in front.
        EXPECT_EQ(std::string(e.what()), "File not found: MYSET.DTA");
    }
    // A missing directory is told apart from a missing file: the number is PathNotFound, although
    // the file is missing too.
    expectError([] { rt::InputFile::open("NODIR\\MYSET.DTA"); }, rt::err::PathNotFound, "NODIR\\MYSET.DTA");
}

TEST_F(FilesTest, RefusesWhatCannotBeOpened) {
    struct Case {
        const char* what;
        std::string name;  // below the test directory unless absolute is false
        bool absolute;
        int openNumber;
        int createNumber;  // 0: the save may start
    };
    // A missing file stops only reading, as a save may create it. The over-long component exceeds
    // NAME_MAX by one byte. The empty name and the over-long path are passed without the directory
    // prefix, which would make the empty one non-empty.
    const std::vector<Case> cases = {
        {"missing file", "MYSET.DTA", true, rt::err::FileNotFound, 0},
        {"missing directory", "NODIR/MYSET.DTA", true, rt::err::PathNotFound, rt::err::PathNotFound},
        {"file used as a directory", "TALO.DTA/MYSET.DTA", true, rt::err::PathNotFound, rt::err::PathNotFound},
        {"directory given as the file", "sub", true, rt::err::PathFileAccessError, rt::err::PathFileAccessError},
        {"name ending in a slash", "sub\\", true, rt::err::PathFileAccessError, rt::err::PathFileAccessError},
        {"missing directory ending in a slash", "nodir/", true, rt::err::PathNotFound, rt::err::PathNotFound},
        {"named pipe", "PIPE.DTA", true, rt::err::PathFileAccessError, rt::err::PathFileAccessError},
        {"empty name", "", false, rt::err::BadFileName, rt::err::BadFileName},
        {"NUL byte", std::string("A\0B.DTA", 7), true, rt::err::BadFileName, rt::err::BadFileName},
        {"component too long", std::string(NAME_MAX + 1, 'A'), true, rt::err::BadFileName, rt::err::BadFileName},
        {"path too long", std::string(PATH_MAX, 'A'), false, rt::err::BadFileName, rt::err::BadFileName},
    };
    writeFile(path("TALO.DTA"), "OLD\r\n");
    ASSERT_EQ(::mkdir(path("sub").c_str(), 0755), 0);
    // Opening a pipe normally blocks until the other end is opened as well, so this row also shows
    // that the refusal comes without waiting.
    ASSERT_EQ(::mkfifo(path("PIPE.DTA").c_str(), 0644), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = c.absolute ? path(c.name) : c.name;
        // The text from what() ends at a NUL, so for the name with a NUL byte only the part before
        // it can be looked for. In names without one, find gives npos and substr keeps the whole
        // name.
        std::string inMessage = name.empty() ? "Bad file name" : name.substr(0, name.find('\0'));
        if (c.openNumber == rt::err::FileNotFound) inMessage = "File not found: " + name;
        expectError([&] { rt::InputFile::open(name); }, c.openNumber, inMessage);
        if (c.createNumber != 0) expectError([&] { rt::OutputFile::create(name); }, c.createNumber, inMessage);
    }
    // After all the refusals the one existing file is unchanged, and the listing holds the three
    // entries made above: no refused save left a temporary file behind.
    EXPECT_EQ(readFile(path("TALO.DTA")), "OLD\r\n");
    EXPECT_EQ(entries(dir_), (std::vector<std::string>{"PIPE.DTA", "TALO.DTA", "sub"}));
}

TEST_F(FilesTest, WritesLinesWithCrLfAndReadsThemBack) {
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        std::string bytes;
    };
    // No lines and one empty line must stay distinct: zero bytes against a bare CR LF. The bytes
    // \x80\xb0\xff are not valid UTF-8, so a conversion on the way in or out would show.
    const std::vector<Case> cases = {
        {"no lines, an empty file", {}, ""},
        {"one empty line", {""}, "\r\n"},
        {"pairs", {"Q1", "A1", "Q2", "A2"}, "Q1\r\nA1\r\nQ2\r\nA2\r\n"},
        {"texts kept exactly",
         {"  a, \"b\"  ", "\x80\xb0\xff", "", "x"},
         "  a, \"b\"  \r\n\x80\xb0\xff\r\n\r\nx\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row is saved twice, first with no file there and then over a file longer than the
        // new contents, whose tail would remain if the old length survived.
        for (const char* earlier : {"", "SOMETHING LONGER THAN THE NEW CONTENTS\r\n"}) {
            const std::string name = path("TALO.DTA");
            if (*earlier) writeFile(name, earlier);
            save(name, c.lines);
            EXPECT_EQ(readFile(name), c.bytes);
            EXPECT_EQ(readAllLines(name), c.lines);
            EXPECT_EQ(entries(dir_), std::vector<std::string>{"TALO.DTA"});
            ::unlink(name.c_str());
        }
    }
}

TEST_F(FilesTest, SaveKeepsTheEarlierFilesPermissionsAndOwner) {
    // The last mode includes the set-group-ID bit, which a comparison of the plain rwx bits would
    // miss; hence the mask 07777 below.
    for (mode_t mode : {0600, 0640, 0604, 0751, 02755}) {
        SCOPED_TRACE(mode);
        const std::string name = path("TALO.DTA");
        writeFile(name, "OLD\r\n");
        giveAway(name);
        // The mode is set after the change of owner because chown can clear the set-group-ID bit
        // of an executable file.
        ASSERT_EQ(::chmod(name.c_str(), mode), 0);
        struct stat before;
        ASSERT_EQ(::stat(name.c_str(), &before), 0);
        save(name, {"NEW"});
        struct stat after;
        ASSERT_EQ(::stat(name.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode & 07777, mode);
        // When run as root the earlier file belongs to the unprivileged user, so a replacement
        // left with the saving process's own ids would fail here.
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_EQ(readFile(name), "NEW\r\n");
        ::unlink(name.c_str());
    }
}

TEST_F(FilesTest, NewFileModeFollowsTheUmask) {
    for (mode_t mask : {022, 077, 0, 027}) {
        SCOPED_TRACE(mask);
        // The umask belongs to the whole process, so it is put back straight after the save,
        // before a check can leave the test.
        const mode_t previous = ::umask(mask);
        save(path("NEW.DTA"), {"X"});
        ::umask(previous);
        struct stat st;
        ASSERT_EQ(::stat(path("NEW.DTA").c_str(), &st), 0);
        // For the mask 027 this gives 0666 & ~027 = 0640. A temporary file's private mode,
        // commonly 0600, must not remain on the finished file.
        EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask);
        ::unlink(path("NEW.DTA").c_str());
    }
}

TEST_F(FilesTest, SaveThroughSymbolicLinkReplacesTheFileItPointsTo) {
    struct Case {
        const char* what;
        std::string link;
        std::string pointsTo;  // relative to the link's directory
        std::string file;      // what the save then writes, below the test directory
        bool fileExists;
    };
    const std::vector<Case> cases = {
        {"link to a file in another directory", "TALO.DTA", "real/DATA.DTA", "real/DATA.DTA", true},
        {"link in a directory, relative to it", "sub/TALO.DTA", "../real/DATA.DTA", "real/DATA.DTA", true},
        {"link to a link", "TALO.DTA", "HOP.DTA", "real/DATA.DTA", true},
        {"dangling link creates its target", "TALO.DTA", "real/NEW.DTA", "real/NEW.DTA", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::mkdir(path("real").c_str(), 0755);
        ::mkdir(path("sub").c_str(), 0755);
        if (c.fileExists) writeFile(path(c.file), "OLD\r\n");
        // Made for every row, although just the link-to-a-link row goes through it. In the
        // dangling row it has no target, which does no harm.
        ASSERT_EQ(::symlink("real/DATA.DTA", path("HOP.DTA").c_str()), 0);
        ASSERT_EQ(::symlink(c.pointsTo.c_str(), path(c.link).c_str()), 0);

        save(path(c.link), {"NEW"});
        EXPECT_EQ(readFile(path(c.file)), "NEW\r\n");
        struct stat st;
        // lstat examines the link itself, where stat would follow it and report the regular file
        // behind it.
        ASSERT_EQ(::lstat(path(c.link).c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced";
        // The folder the link leads to must hold the written file alone, without a leftover
        // temporary file.
        EXPECT_EQ(entries(path("real")), std::vector<std::string>{rt::splitPath(c.file).last});
        // Clears files and links for the next row. The directory itself is made again because the
        // fixture keeps using its path.
        std::filesystem::remove_all(dir_);
        ASSERT_EQ(::mkdir(dir_.c_str(), 0700), 0);
    }
}

// The kernel's protection of links in shared sticky folders (fs.protected_symlinks)
// turned on for the life of the object, where it was off and root may turn it on.
class ProtectedSymlinks {
public:
    // rfind with position 0 is a starts-with test. The setting's full text is kept, so the
    // destructor writes back exactly what was read.
    ProtectedSymlinks() : was_(readFile(Setting)) {
        if (was_.rfind("0", 0) == 0) writeFile(Setting, "1\n");
    }
    ~ProtectedSymlinks() {
        if (was_.rfind("0", 0) == 0) writeFile(Setting, was_);
    }
    // Reads the setting afresh instead of assuming that the constructor's write worked, since the
    // system may refuse it even to root.
    bool on() const { return readFile(Setting).rfind("1", 0) == 0; }

private:
    static constexpr const char* Setting = "/proc/sys/fs/protected_symlinks";
    std::string was_;
};

// A link that another user planted in a shared sticky folder, such as /tmp, is
// followed by neither the system's open nor a save; the user's own link is.
TEST_F(FilesTest, SavesFollowLinksOnlyWhereTheSystemWould) {
    if (::geteuid() != 0) SKIP_UNLESS_CI("a link of another user needs root to make");
    // Has to live until the end of the test: its destructor restores the setting, and the rows
    // rely on the protection.
    const ProtectedSymlinks protection;
    ASSERT_TRUE(protection.on()) << "fs.protected_symlinks is off";
    struct Case {
        const char* what;
        uid_t owner;        // of the link
        bool targetExists;  // else the link dangles
        bool hardLinked;    // the target has another name: saved in place
        bool followed;
    };
    const std::vector<Case> cases = {
        {"another user's link", unprivilegedId, true, false, false},
        {"another user's link to a file with other names", unprivilegedId, true, true, false},
        {"another user's dangling link", unprivilegedId, false, false, false},
        {"the user's own link", 0, true, false, true},
        {"the user's own link to a file with other names", 0, true, true, true},
    };
    const std::string shared = path("shared");
    ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
    // The umask trims the mode given to mkdir, so the sticky, world-writable mode is set
    // separately. In such a folder the protection lets a link be followed only if its owner is the
    // user following it or the owner of the folder.
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const std::string link = shared + "/TALO.DTA";
    const std::string target = path("MINE.DTA");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.targetExists) writeFile(target, "OLD\r\n");
        if (c.hardLinked) {
            ASSERT_EQ(::link(target.c_str(), path("OTHER.DTA").c_str()), 0);
        }
        ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
        // lchown changes the owner of the link; chown would follow it and change the target
        // instead.
        ASSERT_EQ(::lchown(link.c_str(), c.owner, c.owner), 0);
        // The system's own open serves as the yardstick for the row. O_CREAT makes it act like a
        // save on a dangling link, where following the link creates the target.
        const int opened = ::open(link.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
        // Kept at once, because the calls below may overwrite errno before the message is built.
        const int openError = errno;
        if (opened >= 0) ::close(opened);
        // Removes a target that the trial open may have created, so the save starts from a
        // dangling link again.
        if (!c.targetExists) ::unlink(target.c_str());
        ASSERT_EQ(opened >= 0, c.followed) << "the system's own open: " << std::strerror(openError);

        if (c.followed) {
            save(link, {"NEW"});
            EXPECT_EQ(readFile(target), "NEW\r\n");
        } else {
            expectError([&] { save(link, {"NEW"}); }, rt::err::PathFileAccessError, "Permission denied");
            // Reading is tried only where the target exists; through a dangling link it could fail
            // for the lack of a file and prove nothing about the protection.
            if (c.targetExists) expectError([&] { readAllBytes(link); }, rt::err::PathFileAccessError, link);
            EXPECT_EQ(readFile(target), c.targetExists ? "OLD\r\n" : "");
            // An empty readFile result alone does not tell a missing file from an empty one, so
            // the target's existence is checked separately.
            EXPECT_EQ(::access(target.c_str(), F_OK) == 0, c.targetExists);
        }
        // Neither a refused nor a completed save leaves anything beside the link in the shared
        // folder.
        EXPECT_EQ(entries(shared), std::vector<std::string>{"TALO.DTA"});
        ::unlink(link.c_str());
        ::unlink(target.c_str());
        ::unlink(path("OTHER.DTA").c_str());
    }
}

TEST_F(FilesTest, UnclosedSaveLeavesTheTargetUntouched) {
    const std::string name = path("TALO.DTA");
    writeFile(name, "OLD\r\n");
    try {
        auto file = rt::OutputFile::create(name);
        // Each line takes 51 characters and CR LF, so about 530,000 bytes are written, enough to
        // push data out to the temporary file before close.
        for (int i = 0; i < 10000; ++i) file.writeLine("A LINE LONG ENOUGH TO FILL THE BUFFER SEVERAL TIMES");
        EXPECT_EQ(readFile(name), "OLD\r\n") << "the target changed before close";
        EXPECT_EQ(entries(dir_).size(), 2u) << "no temporary file beside the target";
        // Leaves the block with the file still open, so its destructor runs during unwinding and
        // has to remove the temporary file.
        throw std::runtime_error("unwinding");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(readFile(name), "OLD\r\n");
    EXPECT_EQ(entries(dir_), std::vector<std::string>{"TALO.DTA"});
}

TEST_F(FilesTest, MovedSavesKeepOneTemporaryFileEach) {
    writeFile(path("A.DTA"), "OLD A\r\n");
    auto a = rt::OutputFile::create(path("A.DTA"));
    a.writeLine("NEW A");
    auto b = rt::OutputFile::create(path("B.DTA"));
    b.writeLine("B1");
    // The assignment must discard the temporary file for A.DTA and take over the one for B.DTA,
    // including the line B1 written before the move.
    a = std::move(b);  // drops the save of A.DTA
    // The moved-from a and b are destroyed later and must not remove the temporary file that c now
    // owns.
    rt::OutputFile c = std::move(a);
    c.writeLine("B2");
    c.close();
    EXPECT_EQ(readFile(path("A.DTA")), "OLD A\r\n");
    EXPECT_EQ(readFile(path("B.DTA")), "B1\r\nB2\r\n");
    EXPECT_EQ(entries(dir_), (std::vector<std::string>{"A.DTA", "B.DTA"}));
}

// The failures that permission bits cause; when the tests run as root they are made real
// by running the operation as an ordinary user.
TEST_F(FilesTest, RefusedAccessLeavesTheEarlierFile) {
    struct Case {
        const char* what;
        mode_t directoryMode;
        mode_t fileMode;
        bool save;
        int number;
    };
    // Replacing a read-only file by renaming another over it needs write permission on the folder
    // alone, and the 0755 folder grants its owner that. The refusal therefore has to come from the
    // earlier file's own mode.
    const std::vector<Case> cases = {
        {"save over a read-only file", 0755, 0444, true, rt::err::PathFileAccessError},
        {"read an unreadable file", 0755, 0000, false, rt::err::PathFileAccessError},
    };
    // The unprivileged child has to pass through this directory to reach the files below it.
    ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string locked = path("locked");
        const std::string name = locked + "/TALO.DTA";
        ASSERT_EQ(::mkdir(locked.c_str(), 0755), 0);
        writeFile(name, "OLD\r\n");
        giveAway(locked);
        giveAway(name);
        // The file's mode is set before the folder's, while the folder can surely still be
        // searched; below, the two are restored in the opposite order.
        ASSERT_EQ(::chmod(name.c_str(), c.fileMode), 0);
        ASSERT_EQ(::chmod(locked.c_str(), c.directoryMode), 0);

        const Outcome outcome = inChild(
            [&] {
                if (c.save)
                    save(name, {"NEW"});
                else
                    readAllLines(name);
            },
            true);
        // -1 here would mean that the operation succeeded, and -2 that the child could not carry
        // it out.
        EXPECT_EQ(outcome.number, c.number) << outcome.message;
        EXPECT_NE(outcome.message.find(name), std::string::npos) << outcome.message;
        ASSERT_EQ(::chmod(locked.c_str(), 0755), 0);
        ASSERT_EQ(::chmod(name.c_str(), 0644), 0);
        // Checked from the parent once the modes are restored, as an ordinary user could not read
        // the file under mode 0000.
        EXPECT_EQ(readFile(name), "OLD\r\n");
        EXPECT_EQ(entries(locked), std::vector<std::string>{"TALO.DTA"});
        TempDir::unlock(locked);
        std::filesystem::remove_all(locked);
    }
}

// Where a new file in the folder would do the wrong thing, the save writes the file itself.
TEST_F(FilesTest, SaveInPlaceWhereANewFileWouldNotDo) {
    struct Case {
        const char* what;
        bool hardLink;         // OTHER.DTA is a second name of TALO.DTA
        mode_t directoryMode;  // of the folder, while the save runs
        bool earlierFile;      // TALO.DTA is there before the save
        int number;            // of the error, -1 none
    };
    // A new file renamed over TALO.DTA would leave OTHER.DTA with the old contents, and a folder
    // of mode 0555 accepts no new entry. Writing into the existing file solves both. The last row
    // has no file to write into, so it must fail.
    const std::vector<Case> cases = {
        {"a file with another hard link", true, 0755, true, -1},
        {"a writable file in a read-only folder", false, 0555, true, -1},
        {"a hard link in a read-only folder", true, 0555, true, -1},
        {"a new file in a read-only folder", false, 0555, false, rt::err::PathFileAccessError},
    };
    ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = path("in");
        const std::string name = folder + "/TALO.DTA";
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        if (c.earlierFile) {
            // Longer than the new contents, so a save in place that did not shorten the file would
            // leave old text after NEW.
            writeFile(name, "A LONGER EARLIER TEXT\r\n");
            ASSERT_EQ(::chmod(name.c_str(), 0640), 0);
            giveAway(name);
        }
        if (c.hardLink) {
            ASSERT_EQ(::link(name.c_str(), (folder + "/OTHER.DTA").c_str()), 0);
        }
        // Zeroed because stat fails in the row without an earlier file. The values are compared
        // only in the rows that succeed, and those all have one.
        struct stat before {};
        ::stat(name.c_str(), &before);
        const auto entriesBefore = entries(folder);
        // The folder is given away after its files are made, and its mode is narrowed last, so
        // that the setup itself is not refused.
        giveAway(folder);
        ASSERT_EQ(::chmod(folder.c_str(), c.directoryMode), 0);

        const Outcome outcome = inChild([&] { save(name, {"NEW"}); }, true);
        ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
        EXPECT_EQ(outcome.number, c.number) << outcome.message;
        EXPECT_EQ(entries(folder), entriesBefore);
        if (c.number < 0) {
            EXPECT_EQ(readFile(name), "NEW\r\n");
            struct stat after {};
            ASSERT_EQ(::stat(name.c_str(), &after), 0);
            // The same inode number shows that the file itself was written; a replacement would
            // bring a new inode.
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_nlink, before.st_nlink);
            EXPECT_EQ(after.st_mode & 07777, 0640u);
            if (c.hardLink) {
                EXPECT_EQ(readFile(folder + "/OTHER.DTA"), "NEW\r\n");
            }
        }
        TempDir::unlock(folder);
        std::filesystem::remove_all(folder);
    }
}

// In place, the room for the new contents is taken before a byte of the file changes.
TEST_F(FilesTest, FullDiskInPlaceLeavesTheFileAsItWas) {
    const std::string name = path("TALO.DTA");
    const std::string earlier(100, 'E');
    writeFile(name, earlier);
    // The second name forces the save to write in place, as replacing the file would part the two
    // names.
    ASSERT_EQ(::link(name.c_str(), path("OTHER.DTA").c_str()), 0);
    const Outcome outcome = inChild([&] {
        // Going over the file size limit normally kills the process with this signal. Ignored, it
        // lets the write fail with an error the save can report.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) throw std::runtime_error("setrlimit failed");
        // A hundred lines of 98 characters and CR LF make 10,000 bytes, well over the limit of
        // 4096, while the earlier 100 bytes fit within it.
        save(name, std::vector<std::string>(100, std::string(98, 'N')));
    });
    EXPECT_EQ(outcome.number, rt::err::DiskFull) << outcome.message;
    EXPECT_EQ(readFile(name), earlier);
    EXPECT_EQ(entries(dir_), (std::vector<std::string>{"OTHER.DTA", "TALO.DTA"}));
}

TEST_F(FilesTest, FileSizeLimitLeavesTheEarlierFile) {
    struct Case {
        const char* what;
        int lines;
        const char* failsIn;
    };
    // The lines take 100 bytes each with CR LF. The first row's 10,000 bytes are expected to stay
    // buffered until close; the second row's 500,000 overflow the buffer, so a writeLine meets the
    // limit.
    const std::vector<Case> cases = {
        {"limit reached when close writes", 100, "close"},
        {"limit reached while lines are written", 5000, "write"},
    };
    const std::string earlier(100, 'E');
    const std::string name = path("TALO.DTA");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(name, earlier);
        const Outcome outcome = inChild([&] {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{4096, 4096};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) throw std::runtime_error("setrlimit failed");
            auto file = rt::OutputFile::create(name);
            // Records which call was running when the error came. It is put in front of the
            // message, since the child hands back nothing but a number and a text.
            std::string stage = "write";
            try {
                for (int i = 0; i < c.lines; ++i) file.writeLine(std::string(98, 'N'));
                stage = "close";
                file.close();
            } catch (const rt::RuntimeError& e) {
                if (stage == "write") {
                    // A failed save stays failed.
                    try {
                        file.close();
                    } catch (const rt::RuntimeError& again) {
                        // Passes on the error of the second attempt, so the checks on number and
                        // message below apply to what close says after a failed write.
                        throw rt::RuntimeError(again.number(), stage + ": " + again.what());
                    }
                    throw std::runtime_error("close after a failed write succeeded");
                }
                throw rt::RuntimeError(e.number(), stage + ": " + e.what());
            }
        });
        EXPECT_EQ(outcome.number, rt::err::DiskFull) << outcome.message;
        // rfind from position 0 demands that the message begin with the stage, for example "close:
        // Disk full writing " and the file's full path.
        EXPECT_EQ(outcome.message.rfind(std::string(c.failsIn) + ": Disk full writing " + name, 0), 0u)
            << outcome.message;
        EXPECT_EQ(readFile(name), earlier);
        // The temporary file is gone after both kinds of failure.
        EXPECT_EQ(entries(dir_), std::vector<std::string>{"TALO.DTA"});
    }
}

TEST_F(FilesTest, TooManyOpenFiles) {
    writeFile(path("TALO.DTA"), "OLD\r\n");
    for (bool saving : {false, true}) {
        SCOPED_TRACE(saving ? "save" : "read");
        const Outcome outcome = inChild([&] {
            // Lowers the descriptor limit so that the loop below runs out after a few dozen opens
            // at most.
            const rlimit limit{32, 32};
            if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) throw std::runtime_error("setrlimit failed");
            // UBSan checks a RuntimeError through a pipe the first time it meets one, which
            // would fail for lack of descriptors: let it meet one now.
            if (rt::RuntimeError(0, "warm").number() != 0) throw std::runtime_error("unreachable");
            std::vector<int> taken;
            // The descriptors stay open until the child exits. The pipe for the report was opened
            // before the fork, so the outcome can still be sent.
            for (int fd; (fd = ::open("/dev/null", O_RDONLY)) >= 0;) taken.push_back(fd);
            // Another cause of failure would leave descriptors free, and the row would then prove
            // nothing.
            if (errno != EMFILE) throw std::runtime_error("descriptors did not run out");
            if (saving)
                save(path("TALO.DTA"), {"NEW"});
            else
                readAllLines(path("TALO.DTA"));
        });
        EXPECT_EQ(outcome.number, rt::err::TooManyFiles) << outcome.message;
        EXPECT_EQ(readFile(path("TALO.DTA")), "OLD\r\n");
        EXPECT_EQ(entries(dir_), std::vector<std::string>{"TALO.DTA"});
    }
}

TEST_F(FilesTest, MatchingNamesListsRegularFilesIgnoringCaseInOrder) {
    for (const char* file : {"b.dta", "A.DTA", "a.dta", "C.DtA", "notes.txt", "x.dta.bak", ".DTA", "README",
                             "sub/IN.DTA", "sub/in2.dta", "sub/other.txt"})
        makeFile(dir_, file, "");
    // Four entries with matching names that are not plain files: a directory, a link to a regular
    // file, a dangling link and a pipe. Of these, only the link to a regular file, L.DTA, is
    // expected in the lists.
    ASSERT_EQ(::mkdir(path("D.DTA").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("notes.txt", path("L.DTA").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere", path("M.DTA").c_str()), 0);
    ASSERT_EQ(::mkfifo(path("P.DTA").c_str(), 0644), 0);

    struct Case {
        std::string pattern;
        std::vector<std::string> names;
    };
    // Names are ordered ignoring case, and those equal but for case in byte order: A.DTA, a.dta,
    // b.dta. A star may match nothing, so *.DTA finds .DTA, while ? needs one character. As in
    // DOS, *.* also finds README, which has no dot. A directory in the pattern is found ignoring
    // case and left out of the results.
    const std::vector<Case> cases = {
        {"*.DTA", {".DTA", "A.DTA", "a.dta", "b.dta", "C.DtA", "L.DTA"}},
        {"*.dta", {".DTA", "A.DTA", "a.dta", "b.dta", "C.DtA", "L.DTA"}},
        {"?.DTA", {"A.DTA", "a.dta", "b.dta", "C.DtA", "L.DTA"}},
        {"*.*", {".DTA", "A.DTA", "a.dta", "b.dta", "C.DtA", "L.DTA", "notes.txt", "README", "x.dta.bak"}},
        {"*.TXT", {"notes.txt"}},
        {"*.XYZ", {}},
        {"SUB\\*.DTA", {"IN.DTA", "in2.dta"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(rt::matchingNames(c.pattern, dir_), c.names);
    }
    {
        CurrentDir here(dir_);
        // Without a second argument the search starts in the current directory.
        EXPECT_EQ(rt::matchingNames("*.TXT"), std::vector<std::string>{"notes.txt"});
    }
    // A missing directory raises an error, whereas a pattern without matches, such as *.XYZ above,
    // gives an empty list.
    expectError([&] { rt::matchingNames("*.DTA", path("nodir")); }, rt::err::PathNotFound, "nodir");
}

}  // namespace
