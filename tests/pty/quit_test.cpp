#include <gtest/gtest.h>

#include <sys/stat.h>
#include <termios.h>

#include <filesystem>
#include <string>

#include "support/mnemovar_session.h"
#include "support/terminal_controls.h"
#include "support/terminals.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

// A terminal taller than the screen, so that what the quit writes below the
// 25 rows stays in view and the menu above it can be checked.
PtyOptions tallTerminal() {
    PtyOptions o;
    o.rows = 30;
    return o;
}

// Quits at the menu: choice 7, or Q answered with Y.
void quit(MnemovarSession& s, bool byQ) {
    if (!byQ) {
        s.line("7");
        return;
    }
    s.line("Q");
    ASSERT_TRUE(s.t().waitForText("DO YOU REALLY WANT TO END (Y/N)?"));
    s.t().send("Y");
}

void expectTerminalRestored(PtySession& t) {
    const termios modes = t.terminalModes();
    EXPECT_TRUE(modes.c_lflag & ICANON);
    EXPECT_TRUE(modes.c_lflag & ECHO);
    EXPECT_TRUE(t.cursorVisible());
}

}  // namespace

// No MENUHOST anywhere on PATH: a normal end, nothing written over the screen.
TEST(Quit, WithoutMenuhostEndsWithStatusZeroBelowTheScreen) {
    for (bool byQ : {false, true}) {
        SCOPED_TRACE(byQ ? "Q, Y" : "7");
        TempDir empty;
        MnemovarSession s(empty.path().string(), false, tallTerminal());
        ASSERT_TRUE(s.atMenu()) << s.t().screenText();
        PtySession& t = s.t();
        quit(s, byQ);
        ASSERT_TRUE(t.waitForExit()) << t.screenText();
        EXPECT_EQ(t.exitCode(), 0) << t.screenText();
        expectTerminalRestored(t);
        EXPECT_EQ(t.cursorRow(), 26);
        EXPECT_EQ(t.cursorCol(), 1);
        for (int row = 24; row <= 30; ++row)
            EXPECT_EQ(t.rowText(row).find_first_not_of(' '), std::string::npos) << row;
        if (!byQ) {  // the menu stays as it was, frame and all
            EXPECT_EQ(t.charAt(1, 36), U'M');
            EXPECT_EQ(t.charAt(23, 1), U'╚');
            EXPECT_EQ(t.charAt(23, 80), U'╝');
        }
    }
}

// An empty PATH, or an empty element of it, is not the current folder: a
// MENUHOST in the folder mnemovar runs in is not started.
TEST(Quit, EmptyPathElementsNeverMeanTheCurrentFolder) {
    for (const char* path : {"", ":", "::", "/nonexistent:", ":/nonexistent"}) {
        SCOPED_TRACE(std::string("PATH=") + path);
        MnemovarSession s(path);
        const fs::path mark = s.dir.path() / "mark";
        writeMenuhostStub(s.dir.path(), mark);
        ASSERT_TRUE(s.atMenu()) << s.t().screenText();
        s.line("7");
        ASSERT_TRUE(s.t().waitForExit()) << s.t().screenText();
        EXPECT_EQ(s.t().exitCode(), 0);
        EXPECT_FALSE(fs::exists(mark));
    }
}

// A MENUHOST that is there but cannot start is a failure, reported from
// column 1 of a line below the 25 rows, the frame left whole.
TEST(Quit, MenuhostThatCannotStartIsReportedBelowTheScreen) {
    struct Case {
        const char* name;
        const char* script;
        fs::perms perms;
        const char* reason;
    } cases[] = {
        {"not executable", "#!/bin/sh\necho ran\n", fs::perms::owner_read | fs::perms::owner_write,
         "Permission denied"},
        {"broken interpreter line", "#!/nonexistent/sh\necho ran\n", fs::perms::owner_all,
         "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir bin;
        writeFile(bin.path() / "MENUHOST", c.script);
        fs::permissions(bin.path() / "MENUHOST", c.perms);
        MnemovarSession s(bin.path().string() + ":/usr/bin:/bin", false, tallTerminal());
        ASSERT_TRUE(s.atMenu()) << s.t().screenText();
        PtySession& t = s.t();
        s.line("7");
        ASSERT_TRUE(t.waitForExit()) << t.screenText();
        EXPECT_NE(t.exitCode(), 0);
        expectTerminalRestored(t);
        EXPECT_EQ(t.rowText(26).rfind("mnemovar: Cannot start MENUHOST: " + std::string(c.reason), 0),
                  0u)
            << t.screenText();
        EXPECT_EQ(t.charAt(23, 1), U'╚');
        EXPECT_EQ(t.charAt(23, 80), U'╝');
        EXPECT_EQ(t.rowText(24).find_first_not_of(' '), std::string::npos);
        EXPECT_EQ(t.rowText(25).find_first_not_of(' '), std::string::npos);
    }
}

// As a shell would: one that cannot start is passed over for a later one.
TEST(Quit, LaterMenuhostOnPathStartsWhenAnEarlierOneCannot) {
    TempDir broken, good;
    writeFile(broken.path() / "MENUHOST", "#!/bin/sh\necho wrong\n");
    fs::permissions(broken.path() / "MENUHOST", fs::perms::owner_read);
    const fs::path mark = good.path() / "mark";
    writeMenuhostStub(good.path(), mark);
    MnemovarSession s(broken.path().string() + ":" + good.path().string() + ":/usr/bin:/bin");
    ASSERT_TRUE(s.atMenu()) << s.t().screenText();
    s.line("7");
    ASSERT_TRUE(s.t().waitForExit()) << s.t().screenText();
    EXPECT_EQ(s.t().exitCode(), 0);
    EXPECT_NE(readFile(mark).find("ran"), std::string::npos);
}

// Pairs typed and not saved: their note stands below the screen, and so does
// a report of a MENUHOST that cannot start, each on a row of its own that the
// shell's next output leaves alone, however tall the terminal.
TEST(Quit, LinesWrittenAfterTheScreenStayReadable) {
    struct Case {
        const char* what;
        const char* menuhost;  // a script that cannot start, or none
        const char* report;    // its report's start, or none
    } cases[] = {{"no MENUHOST", nullptr, nullptr},
                 {"a MENUHOST that cannot start", "#!/nonexistent/sh\n", "mnemovar: Cannot start MENUHOST: "}};
    for (int rows : {25, 30}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", rows " + std::to_string(rows));
            TempDir bin;
            if (c.menuhost) {
                writeFile(bin.path() / "MENUHOST", c.menuhost);
                fs::permissions(bin.path() / "MENUHOST", fs::perms::owner_all);
            }
            PtyOptions o;
            o.rows = rows;
            o.cols = 200;  // the note names a long path: one row
            o.program = "/bin/sh";
            o.args = {"-c", "\"$0\"; echo \"shell after $?\"; sleep 5", mnemovarPath()};
            MnemovarSession s(bin.path().string() + ":/usr/bin:/bin", false, o);
            PtySession& t = s.t();
            ASSERT_TRUE(s.atMenu() && s.typePairs({{"q", "a"}})) << t.screenText();
            s.line("7");
            ASSERT_TRUE(t.waitForText("shell after")) << t.screenText();
            const auto rowStarting = [&](const std::string& start) {
                for (int row = 1; row <= t.rows(); ++row)
                    if (t.rowText(row).rfind(start, 0) == 0) return row;
                return 0;
            };
            const int kept = rowStarting("mnemovar: the pairs typed and not saved are kept in ");
            const int after = rowStarting("shell after");
            EXPECT_GT(kept, 0) << t.screenText();
            EXPECT_GT(after, kept) << t.screenText();
            if (c.report) {
                const int report = rowStarting(c.report);
                EXPECT_GT(report, kept) << t.screenText();
                EXPECT_GT(after, report) << t.screenText();
            }
        }
    }
}

// A declined quit: the echo of the answer, the bell and the note below it
// scroll the menu up two rows in one move, not one row before the bell and
// another after it: the bell goes out first, then one frame with the echo and
// the note, which costs no more than one move of two rows in xterm's
// controls, the echo and the moves to it and to the note.
TEST(Quit, DeclinedAnswerAndItsNoteScrollTheMenuInOneMove) {
    TempDir empty;
    MnemovarSession s(empty.path().string());
    ASSERT_TRUE(s.atMenu()) << s.t().screenText();
    PtySession& t = s.t();
    s.line("Q");
    ASSERT_TRUE(t.waitForText("DO YOU REALLY WANT TO END (Y/N)?"));
    const std::size_t before = t.output().size();
    t.send("n");
    ASSERT_TRUE(t.waitForText("YOU MUST ENTER A NUMBER FROM 1 TO 7")) << t.screenText();
    const std::string out = t.output().substr(before);
    const std::string upToNote = out.substr(0, out.find("YOU MUST ENTER"));
    const plat::vt::Terminal& x = terminalNamed("xterm-256color");
    ASSERT_EQ(upToNote.rfind(x.fixed().bel, 0), 0u) << printable(upToNote);
    const std::size_t oneMove = x.cup(1, 1).size() + x.dl(2).size() + x.cup(23, 1).size() + x.il(2).size();
    const std::size_t most = x.fixed().bel.size() + oneMove + x.cup(22, 63).size() + 1 + x.cup(23, 3).size() + x.setaf(15).size();
    EXPECT_LE(upToNote.size(), most) << printable(upToNote);
}

// The hand-off's last frame shows the cursor where the screen leaves it, and
// the restore after it sends neither that nor the character set again (an
// sgr0 that leaves the line-drawing set itself, as xterm's does).
TEST(Quit, TheHandOffShowsTheCursorAndLeavesTheCharacterSetOnce) {
    for (bool byQ : {false, true}) {  // from the menu's prompt, from a key wait
        SCOPED_TRACE(byQ ? "Q, Y" : "7");
        TempDir empty;
        MnemovarSession s(empty.path().string());
        ASSERT_TRUE(s.atMenu()) << s.t().screenText();
        PtySession& t = s.t();
        const std::size_t before = t.output().size();
        quit(s, byQ);
        ASSERT_TRUE(t.waitForExit()) << t.screenText();
        const std::string out = t.output().substr(before);
        const auto count = [&out](const std::string& what) {
            std::size_t n = 0;
            for (std::size_t at = out.find(what); at != std::string::npos; at = out.find(what, at + what.size())) ++n;
            return n;
        };
        const plat::vt::Terminal& x = xterm();
        EXPECT_LE(count(x.fixed().cnorm), 1u) << printable(out);
        EXPECT_EQ(count(x.fixed().rmacs), 1u) << printable(out);
        EXPECT_TRUE(t.cursorVisible());
    }
}
