// The pty harness itself, driven by small shell children.
#include "support/pty_session.h"

#include <gtest/gtest.h>

#include "support/process_checks.h"
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

namespace {

using testing_support::becameProgram;
using testing_support::descriptorTarget;
using testing_support::openDescriptors;
using testing_support::processEnded;
using testing_support::PtyOptions;
using testing_support::PtySession;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The whole script is one argument after -c, so it may hold blanks, quotes and several commands.
// When it ends, the session's child has exited.
PtyOptions sh(std::string script) {
    PtyOptions o;
    o.program = "/bin/sh";
    o.args = {"-c", std::move(script)};
    return o;
}

// Listing the folder opens a descriptor that is counted too, so the number is only good for
// comparison with another count taken the same way.
std::size_t openFdCount() {
    auto it = std::filesystem::directory_iterator("/proc/self/fd");
    return static_cast<std::size_t>(std::distance(it, std::filesystem::directory_iterator{}));
}

TEST(PtySession, CellsCarryCharactersAndPaletteColours) {
    // The doubled backslashes leave the octal escapes to the shell's printf, which turns them into
    // the control bytes.
    PtySession s(sh(
        "printf '\\033[91;40mHi\\033[0mD\\033[34;47mB\\033[0m\\033[38;5;200mX\\033[0m"
        "\\033[30;107mK\\033[0m\\033[38;2;1;2;3mR\\033[0m\\033[3;7H'"));
    // No waitForText: the last output must survive the child's exit.
    ASSERT_TRUE(s.waitForExit()) << s.screenText();
    struct Case {
        int col;
        char32_t ch;
        int fg, bg;
    };
    // Codes 90 to 97 and 100 to 107 are the bright colours, palette 8 to 15: 91 gives 8 + 1 = 9
    // and 107 gives 8 + 7 = 15. A default colour reads -1 and a direct RGB one -2, so neither can
    // be taken for a palette entry.
    const std::vector<Case> cases = {
        {1, U'H', 9, 0},    // bright red on an explicit black
        {2, U'i', 9, 0},
        {3, U'D', -1, -1},  // after SGR 0: the defaults, not palette 0
        {4, U'B', 4, 7},
        {5, U'X', 200, -1},
        {6, U'K', 0, 15},   // explicit black text, bright white ground
        {7, U'R', -2, -1},  // direct RGB is no palette entry
        {8, U' ', -1, -1},  // never written
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("column " + std::to_string(c.col));
        EXPECT_EQ(s.charAt(1, c.col), c.ch);
        EXPECT_EQ(s.fgAt(1, c.col), c.fg);
        EXPECT_EQ(s.bgAt(1, c.col), c.bg);
    }
    EXPECT_EQ(s.rowText(1).substr(0, 8), "HiDBXKR ");
    // The script's last sequence moved the cursor to row 3, column 7 without writing anything
    // there.
    EXPECT_EQ(s.cursorRow(), 3);
    EXPECT_EQ(s.cursorCol(), 7);
    EXPECT_NE(s.output().find("\033[91;40mHi\033[0mD"), std::string::npos);
    EXPECT_EQ(s.exitCode(), 0);
}

TEST(PtySession, AttributesAreReported) {
    PtySession s(sh("printf '\\033[1mb\\033[0m\\033[5mk\\033[0m\\033[7mr\\033[0mn'"));
    ASSERT_TRUE(s.waitForText("bkrn")) << s.screenText();
    EXPECT_TRUE(s.boldAt(1, 1));
    EXPECT_TRUE(s.blinkAt(1, 2));
    EXPECT_TRUE(s.reverseAt(1, 3));
    EXPECT_FALSE(s.boldAt(1, 4) || s.blinkAt(1, 4) || s.reverseAt(1, 4));
    // Bold alone does not brighten the colour index.
    EXPECT_EQ(s.fgAt(1, 1), -1);
}

TEST(PtySession, RowsKeepEveryColumnAndRejectCellsOffScreen) {
    // The three octal bytes are the UTF-8 form of U+4E2D, which fills columns 2 and 3 and pushes
    // the b to column 4. The sleep keeps the child alive while the screen is read; the session's
    // destructor ends it early.
    PtySession s(sh("printf 'a\\344\\270\\255b\\n\\n'; sleep 5"));
    ASSERT_TRUE(s.waitForText("b")) << s.screenText();
    std::string wide = "a\u4e2d" "b";
    // The characters take 1 + 2 + 1 = 4 columns, leaving 76 blanks of 80. The right half of the
    // wide character adds nothing to the text.
    EXPECT_EQ(s.rowText(1), wide + std::string(76, ' '));
    EXPECT_EQ(s.charAt(1, 2), U'\u4e2d');
    EXPECT_EQ(s.charAt(1, 3), U'\0');  // right half of the wide character
    EXPECT_EQ(s.charAt(1, 4), U'b');
    EXPECT_EQ(s.rowText(25), std::string(80, ' '));
    const std::string screen = s.screenText();
    // Newlines stand between the 25 rows, with none after the last.
    EXPECT_EQ(std::count(screen.begin(), screen.end(), '\n'), 24);
    // One step outside the 25 by 80 screen on each side: above, below, left and right.
    for (auto [row, col] : std::vector<std::pair<int, int>>{{0, 1}, {26, 1}, {1, 0}, {1, 81}}) {
        SCOPED_TRACE(std::to_string(row) + "," + std::to_string(col));
        EXPECT_THROW(s.charAt(row, col), std::out_of_range);
        EXPECT_THROW(s.fgAt(row, col), std::out_of_range);
    }
    EXPECT_THROW(s.rowText(0), std::out_of_range);
    EXPECT_THROW(s.rowText(26), std::out_of_range);
}

TEST(PtySession, TheLastColumnWrapsOnlyWhenAnotherCharacterFollows) {
    // Padding an empty string to 81 blanks and translating them gives 81 y's: 80 fill row 1 and
    // the last wraps to row 2. The 80 x's then fill the bottom row exactly.
    PtySession s(sh("printf '%81s' '' | tr ' ' y; printf '\\033[25;1H'; printf '%80s' '' | tr ' ' x; "
                    "sleep 5"));
    ASSERT_TRUE(s.waitFor([&] { return s.charAt(25, 80) == U'x'; })) << s.screenText();
    EXPECT_EQ(s.rowText(1), std::string(80, 'y'));
    EXPECT_EQ(s.rowText(2), "y" + std::string(79, ' '));
    // Filling the bottom row does not scroll the screen.
    EXPECT_EQ(s.rowText(24), std::string(80, ' '));
    // The cursor stays on the last column with the wrap still pending; wrapping at once would have
    // scrolled the screen.
    EXPECT_EQ(s.cursorRow(), 25);
    EXPECT_EQ(s.cursorCol(), 80);
}

TEST(PtySession, CursorVisibilityAndBellFollowTheChild) {
    // The read holds the child between its two states, so the first can be checked before the
    // second is written. The bells come before "two", so they have been counted once that text
    // shows.
    PtySession s(sh("printf '\\033[?25lone'; read x; printf '\\033[?25h\\a\\atwo'; sleep 5"));
    ASSERT_TRUE(s.waitForText("one")) << s.screenText();
    EXPECT_FALSE(s.cursorVisible());
    EXPECT_EQ(s.bellCount(), 0);
    // The terminal's default input mode turns the carriage return into the newline that ends the
    // shell's read.
    s.send("\r");
    ASSERT_TRUE(s.waitForText("two")) << s.screenText();
    EXPECT_TRUE(s.cursorVisible());
    EXPECT_EQ(s.bellCount(), 2);
}

TEST(PtySession, AltScreenIsTrackedAndRestoresTheMainScreen) {
    PtySession s(sh("printf main; printf '\\033[?1049halt'; read x; printf '\\033[?1049l'; sleep 5"));
    ASSERT_TRUE(s.waitForText("alt")) << s.screenText();
    EXPECT_TRUE(s.altScreen());
    EXPECT_EQ(s.rowText(1).find("main"), std::string::npos);
    s.send("\r");
    ASSERT_TRUE(s.waitFor([&] { return !s.altScreen(); })) << s.screenText();
    EXPECT_EQ(s.rowText(1).substr(0, 4), "main");
}

TEST(PtySession, OutputWrittenJustBeforeExitIsOnTheScreen) {
    // Losing the tail of the output would be a matter of timing, so one good run proves little.
    for (int i = 0; i < 5; ++i) {
        // This is over 100 KB, more than a terminal buffers, so the session must keep reading
        // while it waits for the exit or the child would block on its writes.
        PtySession s(sh("seq 1 20000; printf end"));
        ASSERT_TRUE(s.waitForExit());
        EXPECT_EQ(s.rowText(24).substr(0, 6), "20000 ");
        EXPECT_EQ(s.rowText(25).substr(0, 4), "end ");
    }
}

// The terminal is the child's three streams and all it has open: neither the
// test program's descriptors, nor another session's, nor the descriptor its
// terminal was handed over by reach it.
TEST(PtySession, ChildHasOnlyTheTerminalOpen) {
    PtyOptions first = sh("sleep 5");
    // The captured stderr gives this process one more descriptor, which the second session's child
    // must not inherit either.
    first.captureStderr = true;
    PtySession a(first);
    // With exec the sleep takes over the shell's process, so the session's pid is the program
    // examined below.
    PtySession b(sh("exec sleep 5"));
    // Until the new program runs, descriptors marked to close on exec may still be open, and the
    // list below would be wrong.
    ASSERT_TRUE(becameProgram(b.pid(), "sleep"));
    EXPECT_EQ(openDescriptors(b.pid()), (std::vector<int>{0, 1, 2}));
    const std::string terminal = descriptorTarget(b.pid(), 0);
    EXPECT_EQ(terminal.rfind("/dev/pts/", 0), 0u) << terminal;
    for (int fd : {1, 2}) EXPECT_EQ(descriptorTarget(b.pid(), fd), terminal) << fd;
    EXPECT_NE(descriptorTarget(a.pid(), 0), terminal);
}

// What the child sets, the modes show; raw mode is both ICANON and ECHO off.
TEST(PtySession, WaitForRawModeNeedsBothIcanonAndEchoOff) {
    struct Case {
        std::string script;
        bool icanon, echo;
    };
    // "stty raw" leaves echo on, so the first case turns it off as well. The last two each have
    // just one of the two modes off, which must not count as raw.
    const std::vector<Case> cases = {
        {"stty raw -echo; sleep 5", false, false},
        {"sleep 5", true, true},
        {"stty -echo; sleep 5", true, false},
        {"stty -icanon; sleep 5", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        PtySession s(sh(c.script));
        // The child needs a moment to run stty; measuring earlier would test the default modes
        // instead.
        ASSERT_TRUE(s.waitFor([&] {
            const tcflag_t modes = s.terminalModes().c_lflag;
            return ((modes & ICANON) != 0) == c.icanon && ((modes & ECHO) != 0) == c.echo;
        }));
        const bool raw = !c.icanon && !c.echo;
        // A case that is not raw has to use up its whole timeout, so that one is short. A raw one
        // returns early, and the long limit costs nothing.
        const auto timeout = raw ? 5000ms : 300ms;
        const auto start = Clock::now();
        EXPECT_EQ(s.waitForRawMode(timeout), raw);
        if (!raw) {
            // A refusal may come only after the full wait, since the child could still change its
            // modes until then.
            EXPECT_GE(Clock::now() - start, timeout);
        }
    }
}

TEST(PtySession, KeysReachTheChildByteForByte) {
    PtySession s(sh("stty raw -echo; dd bs=1 count=3 2>/dev/null | od -An -tx1; sleep 5"));
    // Keys sent sooner would meet line mode, where the child's read waits for a newline that never
    // comes.
    ASSERT_TRUE(s.waitForRawMode());
    s.send("\033[A");
    EXPECT_TRUE(s.waitForText("1b 5b 41")) << s.screenText();
}

TEST(PtySession, LargeInputIsDeliveredWhileTheEchoIsRead) {
    // More than the tty's input buffer, echoed back as it is read.
    PtySession s(sh("stty raw; head -c 20000 | wc -c; sleep 5"));
    // Raw mode is not awaited here because echo stays on by design; only line mode has to be gone,
    // as it limits the length of a line.
    ASSERT_TRUE(s.waitFor([&] { return (s.terminalModes().c_lflag & ICANON) == 0; }));
    s.send(std::string(20000, 'x'));
    EXPECT_TRUE(s.waitForText("20000")) << s.screenText();
}

TEST(PtySession, TerminalAnswersCursorReports) {
    // The cursor goes to row 3, column 5 before the position is asked for. The answer is ESC [ 3 ;
    // 5 R, the six bytes dd reads, and they are printed in hex because the raw sequence would not
    // show.
    PtySession s(sh(
        "stty raw -echo; printf '\\033[3;5H\\033[6n'; r=$(dd bs=1 count=6 2>/dev/null); "
        "printf '%s' \"$r\" | od -An -tx1; sleep 5"));
    EXPECT_TRUE(s.waitForText("1b 5b 33 3b 35 52")) << s.screenText();
}

TEST(PtySession, ResizeDeliversSigwinchAndTheNewSize) {
    // A shell runs a trap only after its current command ends, so the short sleeps bound the
    // delay. "ready" is printed once the trap is set; a resize before that would go unnoticed.
    PtySession s(sh("trap 'echo W $(stty size)' WINCH; echo ready; while :; do sleep 0.05; done"));
    ASSERT_TRUE(s.waitForText("ready")) << s.screenText();
    s.resize(30, 100);
    EXPECT_TRUE(s.waitForText("W 30 100")) << s.screenText();
    EXPECT_EQ(s.rows(), 30);
    EXPECT_EQ(s.cols(), 100);
    EXPECT_EQ(s.rowText(30).size(), 100u);
}

TEST(PtySession, StderrGoesToThePipeOnlyWhenCaptured) {
    for (bool capture : {true, false}) {
        SCOPED_TRACE(capture ? "captured" : "on the pty");
        PtyOptions o = sh("printf out; printf err >&2");
        o.captureStderr = capture;
        PtySession s(o);
        ASSERT_TRUE(s.waitForExit());
        // Uncaptured, both streams share the terminal and their texts join; captured, blanks
        // follow "out".
        EXPECT_EQ(s.rowText(1).substr(0, 6), capture ? "out   " : "outerr");
        EXPECT_EQ(s.stderrText(), capture ? "err" : "");
    }
}

TEST(PtySession, ChildGetsTheDirectoryEnvironmentAndStdinAsked) {
    // Both are set in the test's own process to see what a child inherits: the first is passed on,
    // while LINES is withheld unless the options set it.
    ASSERT_EQ(setenv("PTYTEST_GONE", "still here", 1), 0);
    ASSERT_EQ(setenv("LINES", "99", 1), 0);
    // The form ${NAME-word} gives the word only when the variable is unset, so a missing variable
    // differs from an empty one.
    const std::string script =
        "[ -t 0 ] && t=tty || t=notty; "
        "printf '[%s|%s|%s|%s|%s|%s]' \"$(pwd)\" \"${TERM-none}\" \"${PTYTEST_GONE-unset}\" "
        "\"${PTYTEST_NEW-unset}\" \"${LINES-none}\" $t";
    struct Case {
        std::string name;
        std::function<void(PtyOptions&)> adjust;
        std::string want;
    };
    const std::string cwd = std::filesystem::current_path().string();
    const std::vector<Case> cases = {
        {"defaults", [](PtyOptions&) {},
         "[" + cwd + "|xterm-256color|still here|unset|none|tty]"},
        {"changed",
         [](PtyOptions& o) {
             o.workingDirectory = "/tmp";
             o.unsetEnv = {"PTYTEST_GONE"};
             o.setEnv = {{"PTYTEST_NEW", "1"}, {"TERM", "vt100"}, {"LINES", "25"}};
             o.stdinFromPty = false;
         },
         "[/tmp|vt100|unset|1|25|notty]"},
        {"TERM removed", [](PtyOptions& o) { o.unsetEnv = {"TERM"}; },
         "[" + cwd + "|none|still here|unset|none|tty]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PtyOptions o = sh(script);
        c.adjust(o);
        PtySession s(o);
        ASSERT_TRUE(s.waitForExit());
        // The bytes, not the screen: a long current folder would wrap the line.
        EXPECT_EQ(s.output(), c.want) << s.screenText();
    }
    // The environment belongs to the whole test process, and later tests would pass these on to
    // their children.
    unsetenv("PTYTEST_GONE");
    unsetenv("LINES");
}

TEST(PtySession, BadWorkingDirectoryFailsTheChildVisibly) {
    PtyOptions o = sh("echo never");
    o.workingDirectory = "/nonexistent/dir";
    o.captureStderr = true;
    PtySession s(o);
    ASSERT_TRUE(s.waitForExit());
    // 127 is also the status shells give for a command that could not be found.
    EXPECT_EQ(s.exitCode(), 127);
    EXPECT_NE(s.stderrText().find("/nonexistent/dir"), std::string::npos);
    // The child is gone and its output read, so a look without waiting is enough.
    EXPECT_FALSE(s.waitForText("never", 0ms));
}

TEST(PtySession, SendAfterTheChildExitedThrows) {
    PtySession s(sh("exit 0"));
    ASSERT_TRUE(s.waitForExit());
    EXPECT_THROW(s.send("x"), std::runtime_error);
}

TEST(PtySession, DestructorKillsStubbornChildrenAndLeavesNothingOpen) {
    std::size_t fdsBefore = openFdCount();
    pid_t child = 0, background = 0;
    auto start = Clock::now();
    {
        // Ignored signals stay ignored in the processes a shell starts, so the background sleep
        // shrugs off the same three. Only SIGKILL is sure to end both.
        PtyOptions o = sh("trap '' HUP TERM INT; sleep 30 & echo bg=$!; wait");
        o.captureStderr = true;
        PtySession s(o);
        ASSERT_TRUE(s.waitForText("bg=")) << s.screenText();
        // For a row starting "bg=123", the 3 skips the prefix and stoi stops at the blank after
        // the digits.
        std::string row = s.rowText(1);
        background = std::stoi(row.substr(row.find("bg=") + 3));
        // The pid is kept here because the session is destroyed at the end of this block.
        child = s.pid();
    }
    // Far below the 30 seconds of the sleep, so the children were killed, not waited out.
    EXPECT_LT(Clock::now() - start, 3s);
    EXPECT_EQ(openFdCount(), fdsBefore);
    // The destructor must have collected the child's status itself, or a zombie would be left and
    // this call would find it.
    EXPECT_EQ(waitpid(child, nullptr, WNOHANG), -1);  // already reaped
    EXPECT_EQ(errno, ECHILD);
    // The sleep is the shell's child, not this process's, so waitpid cannot report on it and its
    // end is looked for instead.
    EXPECT_TRUE(processEnded(background, 3s));
}

}  // namespace
