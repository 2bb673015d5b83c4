#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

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
    MnemovarSession s;
    ASSERT_TRUE(s.atMenu());
    PtySession& t = s.t();
    const std::size_t before = t.output().size();
    // Under the test the process group is orphaned, so the kernel discards
    // the stop itself: the terminal is put back, then set up and drawn again.
    t.send("\x1a");
    ASSERT_TRUE(t.waitFor([&] {
        return t.output().find("MNEMOVAR", before) != std::string::npos && !cooked(t);
    })) << "no redraw after the stop";
    const std::string after = t.output().substr(before);
    EXPECT_LT(after.find("\x1b[?7h"), after.find("\x1b[?7l"));  // restored, then set up
    s.line("42x");
    ASSERT_TRUE(t.waitForText("YOU MUST ENTER A NUMBER FROM 1 TO 7"));
    // A continue alone draws everything again too.
    const std::size_t mark = t.output().size();
    ASSERT_TRUE(t.waitFor([&] { return s.menuShown(); }, std::chrono::seconds(8)));
    t.signal(SIGCONT);
    ASSERT_TRUE(t.waitFor([&] { return t.output().find("MNEMOVAR", mark + 1) != std::string::npos; }));
    EXPECT_FALSE(t.exited());
}

TEST(TerminalBehaviour, SmallTerminalShowsANoticeAndResizeRedraws) {
    MnemovarSession s;
    ASSERT_TRUE(s.atMenu());
    PtySession& t = s.t();
    t.resize(20, 60);
    ASSERT_TRUE(t.waitForText("at least 80 columns by 25 rows")) << t.screenText();
    t.resize(30, 100);
    ASSERT_TRUE(t.waitFor([&] { return s.menuShown(); })) << t.screenText();
    EXPECT_EQ(t.charAt(1, 36), U'M');
    EXPECT_EQ(t.charAt(23, 80), U'╝');
    EXPECT_EQ(t.charAt(23, 81), U' ');  // the screen stands at the top left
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
