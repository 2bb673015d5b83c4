/*
 * Drives the program through a pseudo-terminal and checks what a user would see: characters and
 * palette colours at rows and columns counted from 1, the cursor, and the bytes written. Each test
 * starts its own session with its own search path and waits for the menu before typing. Steps that
 * later ones depend on are fatal assertions, so a screen that never comes ends the test there,
 * while checks of single cells let it go on.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/mnemovar_session.h"
#include "support/terminals.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {
using Session = MnemovarSession;
}  // namespace

TEST(MnemovarTerminal, MenuIsDrawnWithItsColoursOnTheNormalScreen) {
    Session s("/usr/bin:/bin");
    ASSERT_TRUE(s.atMenu()) << s.pty->screenText();
    PtySession& t = *s.pty;
    // Row text is UTF-8, and this one box character takes three bytes.
    EXPECT_EQ(t.rowText(1).substr(0, 3), "╔");
    EXPECT_NE(t.rowText(1).find("═MNEMOVAR═"), std::string::npos);
    // The search above accepts the title in any column; this pins it, with the M in column 36 and
    // so the ═ before it in 35.
    EXPECT_EQ(t.charAt(1, 36), U'M');
    EXPECT_EQ(t.fgAt(1, 36), paletteOf(12));
    // Palette 0 is a black the program set itself; an untouched background would read -1.
    EXPECT_EQ(t.bgAt(1, 36), 0);
    EXPECT_EQ(t.charAt(6, 40), U'╦');
    EXPECT_EQ(t.charAt(21, 40), U'╩');
    EXPECT_EQ(t.charAt(6, 1), U'╠');
    EXPECT_EQ(t.charAt(21, 80), U'╣');
    EXPECT_EQ(t.charAt(23, 80), U'╝');
    EXPECT_EQ(t.fgAt(2, 8), paletteOf(10));
    EXPECT_EQ(t.fgAt(7, 5), paletteOf(14));
    EXPECT_EQ(t.charAt(22, 59), U'◄');
    EXPECT_EQ(t.charAt(22, 60), U'┘');
    EXPECT_EQ(t.fgAt(22, 9), paletteOf(11));
    EXPECT_EQ(t.charAt(22, 65), U'?');
    EXPECT_TRUE(t.cursorVisible());
    EXPECT_FALSE(t.altScreen());
    // The typed choice echoes in cyan from column 67.
    t.send("42");
    // The 2 lands after the 4, so once it shows, column 67 can be read without another wait.
    ASSERT_TRUE(t.waitFor([&] { return t.charAt(22, 68) == U'2'; })) << t.screenText();
    EXPECT_EQ(t.fgAt(22, 67), paletteOf(11));
}

TEST(MnemovarTerminal, TwoPairsRightAtTheSecondTryAndMissedThreeTimes) {
    Session s("/usr/bin:/bin");
    ASSERT_TRUE(s.atMenu());
    PtySession& t = *s.pty;
    ASSERT_TRUE(s.enterPairs({{"Capital of France?", "Paris"}, {"Capital of Italy?", "Rome"}}));
    ASSERT_TRUE(t.waitForText("\"Capital of France?\"")) << t.screenText();
    EXPECT_EQ(t.fgAt(9, 2), paletteOf(15));
    s.line("Lyon");
    ASSERT_TRUE(t.waitForText("NO, NOT QUITE. THAT WAS YOUR # 1 TRY.  TRY AGAIN."));
    t.send("x");
    ASSERT_TRUE(t.waitForText("AND THIS IS YOUR 2ND TRY FOR IT."));
    // The reply differs from "Paris" in case only and must still count as right.
    s.line("pARIS");
    ASSERT_TRUE(t.waitForText("GREAT....YOU GOT IT !"));
    EXPECT_NE(t.rowText(13).find("OUT OF  1 QUESTIONS, YOU HAVE CORRECTLY ANSWERED  1 OF THEM."),
              std::string::npos);
    t.send(" ");
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(t.waitForText("\"Capital of Italy?\""));
        s.line("Milan");
        // Only the first two misses offer another try; the third leads to the answer.
        if (i < 2) {
            ASSERT_TRUE(t.waitForText("TRY AGAIN."));
            t.send(" ");
            // Without this wait the next pass could match the message of the previous try, still
            // on the screen.
            ASSERT_TRUE(t.waitFor([&] { return t.rowText(15).find("TRY AGAIN") == std::string::npos; }));
        }
    }
    ASSERT_TRUE(t.waitForText(".......IS..........")) << t.screenText();
    ASSERT_TRUE(t.waitForText("< PRESS ANY KEY TO CONTINUE >"));
    EXPECT_EQ(t.rowText(11).substr(0, 14), "     SORRY....");
    EXPECT_EQ(t.rowText(14).substr(0, 51), "THAT WAS YOUR LAST TRY. THE ANSWER TO THE QUESTION:");
    EXPECT_EQ(t.rowText(16).substr(0, 19), "\"Capital of Italy?\"");
    EXPECT_EQ(t.rowText(20).substr(0, 6), "\"Rome\"");
    EXPECT_EQ(t.fgAt(20, 2), paletteOf(15));
    EXPECT_EQ(t.fgAt(18, 1), paletteOf(14));
    // The end of the run brings the menu back.
    t.send(" ");
    ASSERT_TRUE(s.atMenu()) << t.screenText();
}

TEST(MnemovarTerminal, ChoiceSevenStartsMenuhostWithTheTerminalRestored) {
    TempDir bin;
    const fs::path mark = bin.path() / "mark";
    writeMenuhostStub(bin.path(), mark);
    // The stub's folder comes first in the search path, so it is found before any other program of
    // that name.
    Session s(bin.path().string() + ":/usr/bin:/bin");
    ASSERT_TRUE(s.atMenu());
    PtySession& t = *s.pty;
    s.line("7");
    ASSERT_TRUE(t.waitForExit()) << t.screenText();
    EXPECT_EQ(t.exitCode(), 0);
    std::string modes = readFile(mark);
    EXPECT_NE(modes.find("ran"), std::string::npos);
    // The leading blank matters: a mode that is off is listed as "-icanon", which must not match.
    EXPECT_NE(modes.find(" icanon"), std::string::npos) << modes;
    EXPECT_NE(modes.find(" echo "), std::string::npos) << modes;
    // The menu stays on the screen above what the launcher writes.
    EXPECT_EQ(t.charAt(1, 36), U'M');
    EXPECT_TRUE(t.waitForText("MENUHOST here"));
    EXPECT_TRUE(t.cursorVisible());
    // Autowrap back on, colours reset, before the launcher ran.
    const std::string& out = t.output();
    auto handed = out.find("MENUHOST here");
    // Searching backwards from the launcher's text proves the sequence was sent before it, not
    // merely at some time.
    EXPECT_NE(out.rfind(testing_support::xterm().fixed().smam, handed), std::string::npos);
    EXPECT_NE(out.rfind(testing_support::xterm().fixed().sgr0, handed), std::string::npos);
}
