// mnemovar in line mode on a terminal: chosen by TERM, by terminfo and by
// --lines; a typed line read with the terminal's own editing, a single key
// where a key is waited for; as an editor's shell buffer drives it.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include "support/ci.h"
#include "support/mnemovar_session.h"
#include "support/terminfo_entry.h"
#include "support/process_checks.h"
#include "support/process_probe.h"

using namespace testing_support;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

const std::string MenuPrompt = "WHAT NUMBER DO YOU WISH TO RUN (Then press <ENTER \u25C4\u2518 > )? ";

bool lineEditing(const PtySession& t) {
    const termios m = t.terminalModes();
    return (m.c_lflag & ICANON) && (m.c_lflag & ECHO);
}

bool singleKeys(const PtySession& t) { return (t.terminalModes().c_lflag & (ICANON | ECHO)) == 0; }

// A row of the screen that is exactly the text.
bool showsRow(const PtySession& t, const std::string& text) {
    for (int r = 1; r <= t.rows(); ++r)
        if (t.rowText(r).substr(0, t.rowText(r).find_last_not_of(' ') + 1) == text) return true;
    return false;
}

PtyOptions lineOptions(std::vector<std::pair<std::string, std::string>> env, std::vector<std::string> args = {}) {
    PtyOptions o;
    o.setEnv = std::move(env);
    o.args = std::move(args);
    return o;
}

}  // namespace

TEST(LineModeSession, ChosenByTermByTerminfoAndOnRequest) {
    TempDir terminfo;
    writePlainTerminfo(terminfo.path());
    struct Case {
        const char* what;
        PtyOptions options;
    };
    std::vector<Case> cases = {
        {"TERM=dumb", lineOptions({{"TERM", "dumb"}})},
        {"an entry without cup", lineOptions({{"TERM", PlainTerminal}, {"TERMINFO", terminfo.path().string()}})},
        {"a generic entry", lineOptions({{"TERM", GenericTerminal}, {"TERMINFO", terminfo.path().string()}})},
        {"--lines, other arguments ignored", lineOptions({}, {"extra", "--lines", "-x"})},
    };
    // Debian's entry for a terminal of which nothing is known.
    if (fs::exists("/usr/share/terminfo/u/unknown"))
        cases.push_back({"TERM=unknown", lineOptions({{"TERM", "unknown"}})});
    else if (underCi())
        ADD_FAILURE() << "no terminfo entry unknown (Debian package: ncurses-term)";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MnemovarSession s("/usr/bin:/bin", false, c.options);
        PtySession& t = s.t();
        ASSERT_TRUE(t.waitForText("Press space bar to continue")) << t.screenText();
        ASSERT_TRUE(t.waitFor([&] { return singleKeys(t); }));
        t.send("x");  // one key, no Enter
        ASSERT_TRUE(t.waitForText(MenuPrompt)) << t.screenText();
        EXPECT_TRUE(showsRow(t, "1.  ENTER YOUR OWN NEW QUESTIONS AND ANSWERS FROM KEYBOARD")) << t.screenText();
        s.line("7");
        ASSERT_TRUE(t.waitForExit());
        EXPECT_EQ(t.exitCode(), 0);
        EXPECT_EQ(t.output().find('\x1b'), std::string::npos) << "an escape sequence";
        EXPECT_TRUE(lineEditing(t));
    }
}

TEST(LineModeSession, LinesAreTypedWithTheTerminalsEditingAndShownOnce) {
    MnemovarSession s("/usr/bin:/bin", false, lineOptions({{"TERM", "dumb"}}));
    PtySession& t = s.t();
    ASSERT_TRUE(t.waitForText("Press space bar to continue"));
    ASSERT_TRUE(t.waitFor([&] { return singleKeys(t); }));
    t.send("\r");  // Enter is a key too
    ASSERT_TRUE(t.waitForText(MenuPrompt));
    ASSERT_TRUE(t.waitFor([&] { return lineEditing(t); }));
    t.send("9\x7f");  // typed and taken back with the terminal's erase key
    ASSERT_TRUE(s.enterPairs({{"Capital of France?", "Paris"}})) << t.screenText();  // choice 1
    EXPECT_TRUE(showsRow(t, MenuPrompt + "1")) << t.screenText();
    s.line("paris");
    ASSERT_TRUE(t.waitForText("GREAT....YOU GOT IT !")) << t.screenText();
    // The terminal's echo shows each line once; the program writes none of them again.
    const std::string screen = t.screenText();
    EXPECT_EQ(screen.find("? parisparis"), std::string::npos) << screen;
    EXPECT_FALSE(showsRow(t, "paris")) << screen;
    EXPECT_TRUE(showsRow(t, "? paris")) << screen;
    t.send("\x03");  // a break at a key wait: the terminal's modes come back
    ASSERT_TRUE(t.waitForExit());
    EXPECT_EQ(t.termSignal(), SIGINT);
    EXPECT_TRUE(lineEditing(t));
}

TEST(LineModeSession, AnEditorsShellBufferSendsEachKeyWithItsLineEnd) {
    // As Emacs's M-x shell: TERM=dumb, no echo (the buffer shows what is
    // typed), and what is typed is sent a line at a time.
    PtyOptions o = lineOptions({{"TERM", "dumb"}});
    o.program = "/bin/sh";
    o.args = {"-c", "stty -echo; exec \"$0\"", mnemovarPath()};
    MnemovarSession s("/usr/bin:/bin", false, o);
    PtySession& t = s.t();
    ASSERT_TRUE(t.waitForText("Press space bar to continue"));
    ASSERT_TRUE(t.waitFor([&] { return (t.terminalModes().c_lflag & ICANON) == 0; }));
    t.send("x\n");  // the key and its line end: the menu does not take the line end
    ASSERT_TRUE(t.waitForText(MenuPrompt));
    t.send("q\n");
    ASSERT_TRUE(t.waitForText("DO YOU REALLY WANT TO END (Y/N)? ")) << t.screenText();
    t.send("n\n");
    ASSERT_TRUE(t.waitForText("YOU MUST ENTER A NUMBER FROM 1 TO 7")) << t.screenText();
    // The buffer shows the n: the program does not write it again.
    EXPECT_EQ(t.output().find("(Y/N)? n"), std::string::npos) << t.output();
    ASSERT_TRUE(t.waitFor([&] { return t.output().rfind(MenuPrompt) > t.output().find("YOU MUST ENTER"); }));
    t.send("7\n");
    ASSERT_TRUE(t.waitForExit());
    EXPECT_EQ(t.exitCode(), 0);
    EXPECT_EQ(t.output().find("YOU MUST ENTER", t.output().find("YOU MUST ENTER") + 1), std::string::npos)
        << "a line end taken for a choice:\n" << t.output();
}

TEST(LineModeSession, AStuckPrinterIsCancelledWithEscAlone) {
    TempDir out;
    const fs::path pidFile = out.path() / "printer.pid";
    const std::string stuck = stuckPrinterCommand(out.path() / "stuck.sh", pidFile);
    PtyOptions o = lineOptions({{"TERM", "dumb"}, {"LPT1", stuck}, {"LPT1_TIMEOUT", "60"}});
    MnemovarSession s("/usr/bin:/bin", false, o);
    PtySession& t = s.t();
    ASSERT_TRUE(t.waitForText("Press space bar to continue"));
    ASSERT_TRUE(t.waitFor([&] { return singleKeys(t); }));
    t.send("x");
    ASSERT_TRUE(t.waitForText(MenuPrompt));
    ASSERT_TRUE(s.enterPairs({{"q", "a"}})) << t.screenText();
    s.line("E");
    ASSERT_TRUE(t.waitFor([&] { return t.output().rfind(MenuPrompt) > t.output().find("'E' TO END"); }));
    s.line("5");
    ASSERT_TRUE(t.waitForText("(Y/N) ? ")) << t.screenText();
    s.line("Y");
    ASSERT_TRUE(t.waitForText("THE PRINTER IS NOT READY...WAITING FOR IT, OR PRESS <ESC> TO CANCEL")) << t.screenText();
    // The wait takes single keys: Esc counts without Enter, another key does nothing.
    ASSERT_TRUE(t.waitFor([&] { return singleKeys(t); }));
    const pid_t printer = notedPid(pidFile);
    ASSERT_GT(printer, 0);
    t.send("x");
    t.send("\x1b");
    ASSERT_TRUE(t.waitForText("not ready (cancelled")) << t.screenText();
    EXPECT_TRUE(processEnded(printer));
    ASSERT_TRUE(t.waitForText("< PRESS ANY KEY TO CONTINUE >")) << t.screenText();
    t.send(" ");
    ASSERT_TRUE(t.waitFor([&] { return t.output().rfind(MenuPrompt) > t.output().find("not ready (cancelled"); }));
    s.line("7");
    ASSERT_TRUE(t.waitForExit());
    EXPECT_EQ(t.exitCode(), 0);
}

TEST(LineModeSession, KeysTypedAheadOfASingleKeyWaitAreKept) {
    // On a terminal that echoes, a key and the line after it may come in one
    // read: the key answers the wait, the line is the next answer.
    MnemovarSession s("/usr/bin:/bin", false, lineOptions({{"TERM", "dumb"}}));
    PtySession& t = s.t();
    ASSERT_TRUE(t.waitForText("Press space bar to continue"));
    ASSERT_TRUE(t.waitFor([&] { return singleKeys(t); }));
    t.send("x7\r");
    ASSERT_TRUE(t.waitForExit()) << t.screenText();
    EXPECT_EQ(t.exitCode(), 0);
}

// Left raw by another program (stty raw): the line mode still types lines,
// takes Ctrl-C as a break and starts each line at the left; the raw modes
// come back on the way out.
TEST(LineModeSession, ATerminalLeftRawIsMadeUsableAndLeftRawAgain) {
    struct Case {
        const char* what;
        const char* keys;  // at the menu's prompt
        const char* status;
    } cases[] = {{"Enter ends the choice", "7\r", "0"}, {"Ctrl-C is a break", "\x03", "130"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PtyOptions o = lineOptions({{"TERM", "dumb"}});
        o.program = "/bin/sh";
        o.args = {"-c", "trap : INT; stty raw; stty -g > before; \"$0\"; echo $? > status; stty -g > after; sleep 5",
                  mnemovarPath()};
        MnemovarSession s("/usr/bin:/bin", false, o);
        PtySession& t = s.t();
        ASSERT_TRUE(t.waitForText("Press space bar to continue")) << t.screenText();
        ASSERT_TRUE(t.waitFor([&] { return singleKeys(t); }));
        t.send("x");
        ASSERT_TRUE(t.waitForText(MenuPrompt)) << t.screenText();
        ASSERT_TRUE(t.waitFor([&] { return lineEditing(t); })) << t.screenText();
        const termios modes = t.terminalModes();
        EXPECT_TRUE(modes.c_lflag & ISIG);
        EXPECT_TRUE(modes.c_iflag & ICRNL);
        EXPECT_TRUE(modes.c_oflag & OPOST);
        // Each line from the left: no staircase.
        EXPECT_TRUE(showsRow(t, "1.  ENTER YOUR OWN NEW QUESTIONS AND ANSWERS FROM KEYBOARD")) << t.screenText();
        t.send(c.keys);
        ASSERT_TRUE(t.waitFor([&] { return readFile(s.dir.path() / "after") != ""; }, 10s)) << t.screenText();
        EXPECT_EQ(readFile(s.dir.path() / "status"), std::string(c.status) + "\n");
        EXPECT_EQ(readFile(s.dir.path() / "after"), readFile(s.dir.path() / "before"));
    }
}
