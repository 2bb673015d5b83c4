// Every way out of the program puts the terminal back, removes the temporary
// file of a save under way and lets the notes held for after the screen out;
// run in a child on a pseudo-terminal.
#include "term/tty.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <new>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "os/notes.h"
#include "os/ways_out.h"
#include "term/vt.h"
#include "runtime/files.h"
#include "support/mnemovar_session.h"

namespace fs = std::filesystem;

namespace {

bool sameModes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// Held, as the console holds notes while it draws, until the terminal is put back.
const std::string HeldNote = "mnemovar: a note held for after the screen\n";

struct Ending {
    int status = 0;       // from waitpid
    std::string screen;   // what the child wrote to the terminal
    std::string errors;   // what it wrote to standard error
    bool modesBack = false;
    std::vector<std::string> files;  // in the save's folder afterwards
};

// In a child with a pseudo-terminal as its terminal: sets the terminal up,
// holds a note, starts a save of TALO.DTA in folder, then ends by how. Its
// standard error is a pipe, or with errorsOnTerminal the terminal too.
Ending endChild(const fs::path& folder, const std::function<void()>& how,
                const std::function<void()>& first = [] {}, bool errorsOnTerminal = false) {
    Ending ending;
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        ADD_FAILURE() << "no pseudo-terminal: " << std::strerror(errno);
        return ending;
    }
    const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    termios before{};
    ::tcgetattr(slave, &before);
    int errors[2];
    if (::pipe(errors) != 0) return ending;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(errorsOnTerminal ? slave : errors[1], STDERR_FILENO);
        first();
        plat::waysOut::endOnOutOfMemory("out of memory\n", 7);
        plat::waysOut::catchEndings();
        plat::tty::setup(slave, slave);
        plat::holdNotes();
        plat::note(HeldNote);
        auto save = rt::OutputFile::create((folder / "TALO.DTA").string());
        save.writeLine("NEW");
        how();
        ::_exit(99);
    }
    ::close(errors[1]);
    int status = 0;
    char buf[4096];
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        pollfd fd{master, POLLIN, 0};
        if (::poll(&fd, 1, 20) > 0) {
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n > 0) ending.screen.append(buf, static_cast<std::size_t>(n));
        }
        if (done == pid) break;
    }
    for (pollfd fd{master, POLLIN, 0}; ::poll(&fd, 1, 0) > 0;) {
        const ssize_t n = ::read(master, buf, sizeof buf);
        if (n <= 0) break;
        ending.screen.append(buf, static_cast<std::size_t>(n));
    }
    for (ssize_t n; (n = ::read(errors[0], buf, sizeof buf)) > 0;) ending.errors.append(buf, static_cast<std::size_t>(n));
    ::close(errors[0]);
    ending.status = status;
    termios after{};
    ::tcgetattr(slave, &after);
    ending.modesBack = sameModes(before, after);
    for (const auto& entry : fs::directory_iterator(folder)) ending.files.push_back(entry.path().filename());
    ::close(slave);
    ::close(master);
    return ending;
}

class TtyTest : public ::testing::Test {
protected:
    void SetUp() override { testing_support::writeFile(dir.path() / "TALO.DTA", "OLD\r\n"); }
    void expectPutBack(const Ending& e) {
        EXPECT_TRUE(e.modesBack);
        EXPECT_NE(e.screen.rfind(plat::vt::Terminal::plain().restore()), std::string::npos) << e.screen;
        EXPECT_EQ(e.files, std::vector<std::string>{"TALO.DTA"});  // no temporary file left
        EXPECT_EQ(testing_support::readFile(dir.path() / "TALO.DTA"), "OLD\r\n");
    }
    testing_support::TempDir dir;
};

}  // namespace

TEST_F(TtyTest, EndingSignalsPutTheTerminalBackAndEndByTheSameSignal) {
    for (int sig : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGUSR1, SIGUSR2, SIGALRM,
                    SIGXCPU, SIGVTALRM, SIGPROF, SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGRTMIN}) {
        SCOPED_TRACE(strsignal(sig));
        const Ending e = endChild(dir.path(), [sig] { ::kill(::getpid(), sig); });
        ASSERT_TRUE(WIFSIGNALED(e.status)) << e.status;
        EXPECT_EQ(WTERMSIG(e.status), sig);
        expectPutBack(e);
        EXPECT_EQ(e.errors, HeldNote);
    }
}

TEST_F(TtyTest, TerminatePutsTheTerminalBackThenAborts) {
    const Ending e = endChild(dir.path(), [] { std::terminate(); });
    ASSERT_TRUE(WIFSIGNALED(e.status)) << e.status;
    EXPECT_EQ(WTERMSIG(e.status), SIGABRT);
    expectPutBack(e);
    // The runtime's own report of the terminate follows.
    EXPECT_EQ(e.errors.rfind(HeldNote, 0), 0u) << e.errors;
}

// On a terminal that is also the standard error, the note stands below the
// screen, after the terminal is put back.
TEST_F(TtyTest, HeldNotesComeOutAfterTheTerminalIsPutBack) {
    const Ending e = endChild(dir.path(), [] { ::kill(::getpid(), SIGTERM); }, [] {}, true);
    ASSERT_TRUE(WIFSIGNALED(e.status)) << e.status;
    expectPutBack(e);
    const auto restored = e.screen.rfind(plat::vt::Terminal::plain().restore());
    const auto note = e.screen.find("mnemovar: a note held for after the screen");
    ASSERT_NE(note, std::string::npos) << e.screen;
    EXPECT_GT(note, restored) << e.screen;
}

TEST_F(TtyTest, OutOfMemoryPutsTheTerminalBackAndReports) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's allocator never calls the new handler";
#endif
    const Ending e = endChild(dir.path(), [] {
        void* p = ::operator new(std::size_t{1} << 62);
        ::operator delete(p);
    });
    ASSERT_TRUE(WIFEXITED(e.status)) << e.status;
    EXPECT_EQ(WEXITSTATUS(e.status), 7);
    EXPECT_EQ(e.errors, HeldNote + "out of memory\n");
    expectPutBack(e);
}

TEST_F(TtyTest, SignalsIgnoredAtTheStartStayIgnored) {
    // As under nohup: whoever started the program chose to ignore a hang-up.
    const Ending e = endChild(
        dir.path(),
        [] {
            ::kill(::getpid(), SIGHUP);
            ::_exit(0);
        },
        [] { std::signal(SIGHUP, SIG_IGN); });
    ASSERT_TRUE(WIFEXITED(e.status)) << e.status;
    EXPECT_EQ(WEXITSTATUS(e.status), 0);
}
