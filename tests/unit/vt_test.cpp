// The terminal's description as read from terminfo: what each kind of entry
// gives, padding left out, the plain set where there is no entry, and the
// entries that cannot place the cursor.
#include "term/vt.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "support/file_helpers.h"
#include "support/scoped_env.h"
#include "term/display.h"

using plat::vt::Terminal;

TEST(TerminalDescription, EachEntryGivesWhatItHas) {
    const Terminal xterm = Terminal::describe("xterm-256color");
    EXPECT_TRUE(xterm.fromEntry());
    EXPECT_EQ(xterm.colours(), 256);
    EXPECT_TRUE(xterm.bce());
    EXPECT_FALSE(xterm.wrapsAlways());
    EXPECT_EQ(xterm.cup(5, 1), "\x1b[5;1H");
    EXPECT_EQ(xterm.setaf(11), "\x1b[93m");
    EXPECT_EQ(xterm.indn(3), "\x1b[3S");

    const Terminal linux = Terminal::describe("linux");
    EXPECT_EQ(linux.colours(), 8);
    EXPECT_EQ(linux.indn(1), "");  // the console has no SU
    EXPECT_EQ(linux.setaf(3), "\x1b[33m");
    EXPECT_EQ(linux.setaf(11), "");  // no bright colours to set
    EXPECT_FALSE(linux.fixed().bold.empty());

    const Terminal screen = Terminal::describe("screen");
    EXPECT_FALSE(screen.bce());
    EXPECT_TRUE(screen.wrapsAlways());  // no rmam
    EXPECT_TRUE(screen.wrapWaits());

    // vt100's entry pads cup with $<5>: the padding is not sent.
    const Terminal vt100 = Terminal::describe("vt100");
    EXPECT_EQ(vt100.cup(1, 1), "\x1b[1;1H");
    EXPECT_EQ(vt100.fixed().clear, "\x1b[H\x1b[J");
    EXPECT_EQ(vt100.colours(), 0);
    EXPECT_EQ(vt100.fixed().civis, "");
    EXPECT_EQ(vt100.acs('q'), 'q');
}

TEST(TerminalDescription, WithoutAnEntryThePlainSet) {
    for (const char* term : {static_cast<const char*>(nullptr), "", "mnemovar-test-no-such-terminal"}) {
        const Terminal t = Terminal::describe(term);
        SCOPED_TRACE(term == nullptr ? "(none)" : term);
        EXPECT_FALSE(t.fromEntry());
        EXPECT_TRUE(t.canAddressCursor());
        EXPECT_EQ(t.cup(2, 3), "\x1b[2;3H");
        EXPECT_EQ(t.colours(), 8);
        EXPECT_EQ(t.setaf(1), "\x1b[31m");
        EXPECT_EQ(t.csr(1, 24), "");  // no scroll region
        EXPECT_FALSE(t.bce());
        EXPECT_TRUE(t.wrapsAlways());
        EXPECT_FALSE(t.wrapWaits());
        EXPECT_EQ(t.acs('q'), 0);  // no line drawing
    }
}

// dumb, and a hard-copy terminal (a printer), compiled here with tic.
TEST(TerminalDescription, EntriesThatCannotPlaceTheCursor) {
    testing_support::TempDir dir;
    std::ofstream(dir.path() / "printer.src") << "printer|a hard-copy terminal,\n\tam, hc, cols#80, cr=\\r, cud1=\\n,\n";
    const std::string tic = "tic -o '" + dir.path().string() + "' '" + (dir.path() / "printer.src").string() + "'";
    ASSERT_EQ(std::system(tic.c_str()), 0) << tic;
    testing_support::ScopedEnv terminfo("TERMINFO", dir.path().string());
    for (const char* term : {"dumb", "printer"}) {
        SCOPED_TRACE(term);
        const Terminal t = Terminal::describe(term);
        EXPECT_TRUE(t.fromEntry());
        EXPECT_FALSE(t.canAddressCursor());
        EXPECT_FALSE(plat::placesCursor(term));
    }
}
