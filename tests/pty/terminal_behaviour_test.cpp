#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

#include "support/mnemovar_session.h"

using namespace testing_support;

namespace {

bool cooked(const PtySession& t) {
    termios m = t.terminalModes();
    return (m.c_lflag & ICANON) && (m.c_lflag & ECHO);
}

// The process whose parent is pid, or -1.
pid_t childOf(pid_t pid) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // pid (name) state ppid ...: the name may hold blanks, so read after the last ')'.
        std::istringstream rest(line.substr(line.rfind(')') + 1));
        char state;
        pid_t parent;
        if (rest >> state >> parent && parent == pid) return std::stoi(entry.path().filename());
    }
    return -1;
}

}  // namespace

TEST(TerminalBehaviour, CrashesLeaveTheTerminalAsItWasBeforeTheProgram) {
    for (int sig : {SIGSEGV, SIGABRT}) {
        SCOPED_TRACE(strsignal(sig));
        PtyOptions o;
        o.program = "/bin/sh";
        o.args = {"-c", "stty -a > before; \"$0\"; echo $? > status; stty -a > after; printf ended; sleep 5",
                  mnemovarPath()};
        MnemovarSession s("/usr/bin:/bin", false, o);
        ASSERT_TRUE(s.atMenu()) << s.t().screenText();
        const pid_t program = childOf(s.t().pid());
        ASSERT_GT(program, 0);
        ::kill(program, sig);
        ASSERT_TRUE(s.t().waitForText("ended")) << s.t().screenText();
        EXPECT_EQ(readFile(s.dir.path() / "status"), std::to_string(128 + sig) + "\n");
        const std::string before = readFile(s.dir.path() / "before");
        EXPECT_FALSE(before.empty());
        EXPECT_EQ(readFile(s.dir.path() / "after"), before);
        EXPECT_TRUE(s.t().cursorVisible());
    }
}

TEST(TerminalBehaviour, TerminatingSignalsRestoreTheTerminalFirst) {
    struct Case {
        const char* how;
        int sig;
        const char* keys;
    } cases[] = {{"Ctrl-C", SIGINT, "\x03"}, {"SIGTERM", SIGTERM, nullptr},
                 {"SIGHUP", SIGHUP, nullptr}, {"Ctrl-\\", SIGQUIT, "\x1c"}};
    for (const Case& c : cases) {
        MnemovarSession s;
        ASSERT_TRUE(s.atMenu()) << c.how;
        ASSERT_FALSE(cooked(s.t()));
        if (c.keys) {
            s.t().send(c.keys);
        } else {
            s.t().signal(c.sig);
        }
        ASSERT_TRUE(s.t().waitForExit()) << c.how;
        EXPECT_EQ(s.t().termSignal(), c.sig) << c.how;
        EXPECT_TRUE(cooked(s.t())) << c.how;
        EXPECT_TRUE(s.t().cursorVisible()) << c.how;
        const std::string& out = s.t().output();
        EXPECT_NE(out.rfind("\x1b[?7h"), std::string::npos) << c.how;
        // The menu stays on the screen, moved up a row to make room below it.
        EXPECT_EQ(s.t().charAt(22, 1), U'╚') << c.how;
        EXPECT_EQ(s.t().cursorRow(), 25) << c.how;
        EXPECT_EQ(s.t().cursorCol(), 1) << c.how;
    }
}

TEST(TerminalBehaviour, StopRestoresAndContinueRedraws) {
    // Each step waits for what it checks; the bound is for a busy machine.
    constexpr auto Bound = std::chrono::seconds(30);
    MnemovarSession s;
    ASSERT_TRUE(s.atMenu());
    PtySession& t = s.t();
    const std::size_t before = t.output().size();
    // Under the test the process group is orphaned, so the kernel discards
    // the stop itself: the terminal is put back, then set up and drawn again.
    t.send("\x1a");
    ASSERT_TRUE(t.waitFor([&] {
        return t.output().find("MNEMOVAR", before) != std::string::npos && !cooked(t);
    }, Bound)) << "no redraw after the stop";
    const std::string after = t.output().substr(before);
    EXPECT_LT(after.find("\x1b[?7h"), after.find("\x1b[?7l"));  // restored, then set up
    s.line("42x");
    ASSERT_TRUE(t.waitForText("YOU MUST ENTER A NUMBER FROM 1 TO 7", Bound));
    // A continue alone draws everything again too, once the menu is back.
    ASSERT_TRUE(t.waitFor([&] { return s.menuShown(); }, Bound));
    const std::size_t mark = t.output().size();
    t.signal(SIGCONT);
    ASSERT_TRUE(t.waitFor([&] { return t.output().find("MNEMOVAR", mark) != std::string::npos; }, Bound));
    EXPECT_FALSE(t.exited());
}

TEST(TerminalBehaviour, TooSmallTerminalShowsANoticeDropsKeysAndResizeRedraws) {
    constexpr auto Bound = std::chrono::seconds(30);  // for a busy machine
    MnemovarSession s;
    ASSERT_TRUE(s.atMenu());
    PtySession& t = s.t();
    t.resize(25, 40);
    ASSERT_TRUE(t.waitFor([&] { return t.rowText(2).starts_with("columns by 25 rows."); }, Bound))
        << t.screenText();
    EXPECT_EQ(t.rowText(1), "Please make this terminal at least 80   ");
    // 7 and Enter would quit: here each only beeps. One at a time, so that
    // each bell shows that its key was read and dropped.
    for (const char* key : {"7", "\r"}) {
        const int bells = t.bellCount();
        t.send(key);
        ASSERT_TRUE(t.waitFor([&] { return t.bellCount() == bells + 1; }, Bound)) << t.bellCount();
    }
    // Larger than needed: the screen stands at the top left.
    t.resize(30, 100);
    ASSERT_TRUE(t.waitFor([&] { return s.menuShown(); }, Bound)) << t.screenText();
    EXPECT_FALSE(t.exited());
    EXPECT_EQ(t.rowText(22).find("7"), std::string::npos) << t.rowText(22);
    EXPECT_EQ(t.charAt(1, 36), U'M');
    EXPECT_EQ(t.charAt(23, 80), U'\u255D');
    EXPECT_EQ(t.charAt(23, 81), U' ');
}

TEST(TerminalBehaviour, EndOfInputEndsTheRunWithAReport) {
    PtyOptions o;
    o.stdinFromPty = false;  // /dev/null: no key will ever come
    MnemovarSession s("/usr/bin:/bin", true, o);
    ASSERT_TRUE(s.t().waitForExit());
    EXPECT_EQ(s.t().exitCode(), 62);
    EXPECT_NE(s.t().stderrText().find("Input past end"), std::string::npos) << s.t().stderrText();
}

TEST(TerminalBehaviour, KeysCanComeFromAScriptOnAPipe) {
    TempDir bin;
    writeMenuhostStub(bin.path(), bin.path() / "mark");
    PtyOptions o;
    o.program = "/bin/sh";
    o.args = {"-c", "printf 'x7\\nq\\ny' | exec \"$0\"", mnemovarPath()};
    MnemovarSession s(bin.path().string() + ":/usr/bin:/bin", false, o);
    ASSERT_TRUE(s.t().waitForExit()) << s.t().screenText();
    EXPECT_EQ(s.t().exitCode(), 0);
    EXPECT_NE(readFile(bin.path() / "mark").find("ran"), std::string::npos);
}

TEST(TerminalBehaviour, TypedUtf8IsStoredAsCodePage437) {
    MnemovarSession s;
    ASSERT_TRUE(s.atMenu());
    PtySession& t = s.t();
    ASSERT_TRUE(s.enterPairs({{"Caf\xC3\xA9 au lait?", "cr\xC3\xA8me"}}));
    ASSERT_TRUE(t.waitForText("\"Caf\xC3\xA9 au lait?\"")) << t.screenText();
    s.line("CR\xC3\xA8ME");  // only a-z fold: è matches è
    ASSERT_TRUE(t.waitForText("GREAT....YOU GOT IT !")) << t.screenText();
}

TEST(TerminalBehaviour, RefusedCharactersBeepAndExtendedKeysAreNotText) {
    MnemovarSession s;
    ASSERT_TRUE(s.atMenu());
    PtySession& t = s.t();
    const int bells = t.bellCount();
    t.send("\xE2\x82\xAC");  // €: no code page 437 form
    ASSERT_TRUE(t.waitFor([&] { return t.bellCount() == bells + 1; }));
    t.send("1\x1b[A\x1bOP\x1b[15~");  // arrow up, F1, F5 typed into the line
    s.line("");
    ASSERT_TRUE(t.waitForText("Now you can enter  Questions and Answers.")) << t.screenText();
}

TEST(TerminalBehaviour, AfterAResizeTheLauncherStillWaitsForItsInput) {
    // The resize's notice makes the keyboard read return at once; the
    // terminal must block again for whatever runs after the hand-off.
    TempDir bin;
    const auto mark = bin.path() / "mark";
    writeFile(bin.path() / "MENUHOST", "#!/bin/sh\nprintf 'MENUHOST here'\nif read -r line; then echo \"got $line\" > '" +
                                            mark.string() + "'; else echo failed > '" + mark.string() + "'; fi\n");
    std::filesystem::permissions(bin.path() / "MENUHOST", std::filesystem::perms::owner_all);
    MnemovarSession s(bin.path().string() + ":/usr/bin:/bin");
    ASSERT_TRUE(s.atMenu());
    PtySession& t = s.t();
    t.resize(25, 100);
    t.resize(25, 80);
    ASSERT_TRUE(t.waitFor([&] { return s.menuShown(); }));
    s.line("7");
    ASSERT_TRUE(t.waitForText("MENUHOST here"));
    s.line("hello");
    ASSERT_TRUE(t.waitForExit());
    EXPECT_EQ(readFile(mark), "got hello\n");
}

namespace {

// What descriptor fd of process pid is open on; "" when it is not open.
std::string openedOn(pid_t pid, int fd) {
    std::error_code ec;
    const auto target = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd), ec);
    return ec ? "" : target.string();
}

std::size_t occurrences(const std::string& text, std::string_view what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The read calls the process has made so far (/proc/PID/io).
long readCalls(pid_t pid) {
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::string key;
    long value = 0;
    while (io >> key >> value)
        if (key == "syscr:") return value;
    return -1;
}

}  // namespace

TEST(TerminalBehaviour, AStoppedRunContinuedInTheBackgroundLeavesTheTerminalAlone) {
    struct Case {
        const char* where;
        const char* keys;  // typed at the menu before the stop
        const char* shown;
    } cases[] = {{"waiting for a key", "", "WHAT NUMBER DO YOU WISH TO RUN"},
                 {"in the pause after a rejected choice", "42x\r", "YOU MUST ENTER A NUMBER FROM 1 TO 7"}};
    constexpr auto Bound = std::chrono::seconds(30);  // for a busy machine
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        PtyOptions o;
        o.program = "bash";
        o.args = {"--norc", "--noprofile", "-i"};
        o.setEnv = {{"PS1", "$ "}, {"HISTFILE", "/dev/null"}};
        MnemovarSession s("/usr/bin:/bin", false, o);
        PtySession& t = s.t();
        ASSERT_TRUE(t.waitForText("$ ", Bound)) << t.screenText();
        // -b: the shell tells at once when a job stops.
        s.line("set -b; '" + mnemovarPath() + "'");
        ASSERT_TRUE(s.atMenu()) << t.screenText();
        t.send(c.keys);
        ASSERT_TRUE(t.waitForText(c.shown, Bound)) << t.screenText();
        const auto stops = [&] { return occurrences(t.output(), "Stopped"); };
        t.send("\x1a");
        ASSERT_TRUE(t.waitFor([&] { return stops() == 1; }, Bound)) << t.screenText();
        s.line("bg");
        // Going on in the background, it stops again at its read of the keyboard.
        const std::size_t continued = t.output().size();
        ASSERT_TRUE(t.waitFor([&] { return stops() == 2; }, Bound)) << t.screenText();
        // Meanwhile the terminal was the shell's: the program drew nothing on it.
        EXPECT_EQ(t.output().find("MNEMOVAR", continued), std::string::npos);
        const std::size_t mark = t.output().size();
        s.line("grep flags /proc/self/fdinfo/0");
        std::string flags;
        ASSERT_TRUE(t.waitFor([&] {
            const std::size_t at = t.output().find("flags:\t", mark);
            const std::size_t end = at == std::string::npos ? at : t.output().find('\r', at);
            if (end == std::string::npos) return false;
            flags = t.output().substr(at + 7, end - at - 7);
            return true;
        }, Bound)) << t.screenText();
        EXPECT_EQ(std::stoi(flags, nullptr, 8) & O_NONBLOCK, 0) << flags;
        // Brought back, it takes the terminal again.
        s.line("fg");
        ASSERT_TRUE(t.waitFor([&] { return s.menuShown(); }, Bound)) << t.screenText();
        EXPECT_FALSE(cooked(t));
    }
}

TEST(TerminalBehaviour, ClosedStandardDescriptorsAreNeverTakenByWhatTheProgramOpens) {
    struct Case {
        const char* redirect;
        int fd;
    } cases[] = {{"<&-", 0}, {">&-", 1}, {"2>&-", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.redirect);
        PtyOptions o;
        o.program = "/bin/sh";
        o.args = {"-c", std::string("exec \"$0\" ") + c.redirect, mnemovarPath()};
        MnemovarSession s("/usr/bin:/bin", c.fd != 2, o);
        PtySession& t = s.t();
        if (c.fd == 0) {
            // No keyboard at all: reported at once.
            EXPECT_TRUE(t.waitForExit()) << t.screenText();
            EXPECT_EQ(t.exitCode(), 62);
            EXPECT_NE(t.stderrText().find("Input past end"), std::string::npos) << t.stderrText();
            continue;
        }
        // Set up, the program holds what it opened (before it, the loader's
        // files come and go).
        ASSERT_TRUE(t.waitForRawMode());
        EXPECT_EQ(openedOn(t.pid(), c.fd), "/dev/null");
        // The run goes on, its screen or its reports going nowhere.
        if (c.fd == 2) {
            ASSERT_TRUE(s.atMenu()) << t.screenText();
        } else {
            t.send("x");  // past the title
        }
        s.line("7");
        ASSERT_TRUE(t.waitForExit()) << t.screenText();
        EXPECT_EQ(t.exitCode(), 0) << t.stderrText();
    }
}

TEST(TerminalBehaviour, TheTooSmallNoticeStaysUntilTheTerminalIsLargeEnough) {
    struct Case {
        const char* what;
        int rows, cols;  // the second size; 0: a continue instead
    } cases[] = {{"narrower", 25, 39}, {"one row short", 24, 60}, {"a continue", 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MnemovarSession s;
        ASSERT_TRUE(s.atMenu());
        PtySession& t = s.t();
        t.resize(25, 40);
        ASSERT_TRUE(t.waitForText("Please make this terminal")) << t.screenText();
        const std::size_t mark = t.output().size();
        if (c.rows > 0) {
            t.resize(c.rows, c.cols);
        } else {
            t.signal(SIGCONT);
        }
        // Drawn again after the terminal was erased.
        ASSERT_TRUE(t.waitFor([&] { return t.output().find("Please make this", mark) != std::string::npos; }))
            << t.screenText();
        ASSERT_TRUE(t.waitForText("Please make this terminal")) << t.screenText();
        EXPECT_NE(t.screenText().find("25 rows."), std::string::npos) << t.screenText();
        t.resize(25, 80);
        ASSERT_TRUE(t.waitFor([&] { return s.menuShown(); })) << t.screenText();
    }
}

TEST(TerminalBehaviour, APasteLongerThanTheLineBeepsAtMostOncePerRead) {
    MnemovarSession s;
    ASSERT_TRUE(s.atMenu());
    PtySession& t = s.t();
    s.line("1");
    ASSERT_TRUE(t.waitForText("< PRESS ANY KEY TO CONTINUE >"));
    t.send(" ");
    ASSERT_TRUE(t.waitForText("ENTER THE QUESTION OR DEFINITION NOW,"));
    const int bells = t.bellCount();
    const long reads = readCalls(t.pid());
    ASSERT_GE(reads, 0);
    t.send(std::string(255 + 20000, 'a'));
    s.line("");
    ASSERT_TRUE(t.waitForText("NOW ENTER THE ANSWER.....")) << t.screenText();
    const long readsTaken = readCalls(t.pid()) - reads;
    EXPECT_GT(t.bellCount(), bells);
    EXPECT_LE(t.bellCount() - bells, readsTaken);
}
