// The terminal's description as read from terminfo: what each kind of entry
// gives, padding left out, the plain set where there is no entry, the
// entries that cannot place the cursor, and controls no number can fill.
#include "term/vt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>

#include "support/file_helpers.h"
#include "support/scoped_env.h"
#include "support/terminfo_entry.h"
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

// dumb, a hard-copy terminal (a printer) and a generic one (gn, as Debian's
// "unknown"), compiled here with tic.
TEST(TerminalDescription, EntriesThatCannotPlaceTheCursor) {
    testing_support::TempDir dir;
    testing_support::writePlainTerminfo(dir.path());
    testing_support::compileTerminfo(dir.path(), "printer|a hard-copy terminal,\n\tam, hc, cols#80, cr=\\r, cud1=\\n,\n");
    testing_support::ScopedEnv terminfo("TERMINFO", dir.path().string());
    for (const char* term : {"dumb", "printer", testing_support::GenericTerminal}) {
        SCOPED_TRACE(term);
        const Terminal t = Terminal::describe(term);
        EXPECT_TRUE(t.fromEntry());
        EXPECT_FALSE(t.canAddressCursor());
        EXPECT_FALSE(plat::placesCursor(term));
    }
}

// Entries whose strings pop a string from tparm's stack where the programs
// pass numbers: each such control counts as absent, and reading the entry
// does not crash. Each case is xterm's entry with one capability replaced.
TEST(TerminalDescription, AControlThatTakesAStringArgumentIsAbsent) {
    struct Case {
        const char* cap;
        const char* value;  // in terminfo source notation
        std::function<std::string(const Terminal&)> control;
        std::string expected;  // "": absent
    } cases[] = {
        {"cup", "\\E[%p1%s;%p2%sH", [](const Terminal& t) { return t.cup(1, 1); }, ""},
        {"hpa", "\\E[%p1%sG", [](const Terminal& t) { return t.hpa(3); }, ""},
        {"setaf", "\\E[3%p1%sm", [](const Terminal& t) { return t.setaf(1); }, ""},
        {"setab", "\\E[4%p1%l%dm", [](const Terminal& t) { return t.setab(0); }, ""},
        {"csr", "\\E[%p1%s;%p2%sr", [](const Terminal& t) { return t.csr(1, 24); }, ""},
        {"vpa", "\\E[%p1%:-3sd", [](const Terminal& t) { return t.vpa(2); }, ""},
        {"cuf", "\\E[%p1%4sC", [](const Terminal& t) { return t.cuf(2); }, ""},
        {"clear", "\\E[H\\E[2J%s", [](const Terminal& t) { return t.fixed().clear; }, ""},
        // Conversions of numbers and constants, and a literal percent sign, are kept.
        {"cuu", "\\E[%p1%dA%'s'%c", [](const Terminal& t) { return t.cuu(2); }, "\x1b[2As"},
        {"cud", "\\E[%p1%dB%%s", [](const Terminal& t) { return t.cud(2); }, "\x1b[2B%s"},
        {"ech", "\\E[%p1%{115}%c%dX", [](const Terminal& t) { return t.ech(4); }, "\x1b[s4X"},
    };
    testing_support::TempDir dir;
    std::string source;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        source += "crafted" + std::to_string(i) + "|a crafted terminal,\n\t" + cases[i].cap + "=" + cases[i].value +
                  ", use=xterm-256color,\n";
    testing_support::compileTerminfo(dir.path(), source);
    testing_support::ScopedEnv terminfo("TERMINFO", dir.path().string());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::string(c.cap) + "=" + c.value);
        const Terminal t = Terminal::describe(("crafted" + std::to_string(i)).c_str());
        ASSERT_TRUE(t.fromEntry());
        EXPECT_EQ(c.control(t), c.expected);
        // The rest of the entry is xterm's.
        EXPECT_EQ(t.fixed().el, "\x1b[K");
    }
}

TEST(TerminalDescription, WithoutTakesAwayWhatItNames) {
    const Terminal xterm = Terminal::describe("xterm-256color");
    const Terminal t = xterm.without({"csr", "civis", "bce", "kf1"});
    EXPECT_EQ(t.csr(1, 24), "");
    EXPECT_EQ(t.fixed().civis, "");
    EXPECT_FALSE(t.bce());
    EXPECT_EQ(std::count_if(t.keys().begin(), t.keys().end(),
                            [](const auto& k) { return k.second == plat::Key::extended(plat::scan::F1); }),
              0);
    EXPECT_EQ(t.keys().size() + 1, xterm.keys().size());
    EXPECT_EQ(t.cup(3, 4), xterm.cup(3, 4));
    EXPECT_EQ(t.indn(2), xterm.indn(2));
    EXPECT_THROW(xterm.without({"no-such-capability"}), std::invalid_argument);
}

// Each control is expanded once and kept: asked again, from a copy, or
// beside others, it is the same; values past those kept are expanded as
// asked; a description made without a control keeps nothing of it.
TEST(TerminalDescription, AControlAskedAgainIsTheSame) {
    const Terminal xterm = Terminal::describe("xterm-256color");
    const struct {
        const char* what;
        std::function<std::string(const Terminal&)> control;
        std::string expected;
    } cases[] = {
        {"cup, first cell", [](const Terminal& t) { return t.cup(1, 1); }, "\x1b[1;1H"},
        {"cup, last cell", [](const Terminal& t) { return t.cup(25, 80); }, "\x1b[25;80H"},
        {"cup, a cell between", [](const Terminal& t) { return t.cup(12, 40); }, "\x1b[12;40H"},
        {"cup, past the screen", [](const Terminal& t) { return t.cup(30, 100); }, "\x1b[30;100H"},
        {"csr", [](const Terminal& t) { return t.csr(1, 24); }, "\x1b[1;24r"},
        {"csr, bottom above top", [](const Terminal& t) { return t.csr(5, 3); }, "\x1b[5;3r"},
        {"hpa, last column", [](const Terminal& t) { return t.hpa(80); }, "\x1b[80G"},
        {"cuf, past a row", [](const Terminal& t) { return t.cuf(81); }, "\x1b[81C"},
        {"setab, black", [](const Terminal& t) { return t.setab(0); }, "\x1b[40m"},
        {"setaf, past 16", [](const Terminal& t) { return t.setaf(200); }, "\x1b[38;5;200m"},
        {"setaf, no colour", [](const Terminal& t) { return t.setaf(-1); }, ""},
    };
    for (int pass = 0; pass < 2; ++pass) {
        const Terminal copy = xterm;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (pass == 0 ? ", first" : ", again"));
            EXPECT_EQ(c.control(xterm), c.expected);
            EXPECT_EQ(c.control(copy), c.expected);
        }
    }
    EXPECT_EQ(xterm.without({"cup"}).cup(1, 1), "");
    EXPECT_EQ(xterm.without({"setaf"}).setaf(1), "");
}
