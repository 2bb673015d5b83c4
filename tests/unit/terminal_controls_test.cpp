// The instruments of the terminal tests: the controls an entry lacks, and the
// filter that makes libvterm act as a terminal of that entry would.
#include "support/terminal_controls.h"

#include <gtest/gtest.h>

#include "support/terminals.h"

using testing_support::ControlFilter;
using testing_support::foreignControls;
using testing_support::terminalNamed;

TEST(TerminalControls, ControlsAnEntryLacksAreFoundEachOnce) {
    struct Case {
        const char* term;
        std::string output;
        std::vector<std::string> foreign;
    } cases[] = {
        {"xterm-256color", "\x1b[1;24r\x1b[3S\x1b[1;25rtext\x1b[93m\x1b[?25l", {}},
        {"linux", "\x1b[1;24r\x1b[3S\x1b[S\x1b[93mA\x1b[93m", {"\x1b[3S", "\x1b[S", "\x1b[93m"}},
        {"vt100", "\x1b[33m\x1b[?25l\x1b[1;1H\x0e" "q\x0f", {"\x1b[33m", "\x1b[?25l"}},
        // A control that starts like one of the entry's but goes on.
        {"screen", "\x1b[0;40m", {"\x1b[0;40m"}},
    };
    for (const Case& c : cases) EXPECT_EQ(foreignControls(terminalNamed(c.term), c.output), c.foreign) << c.term;
}

TEST(TerminalControls, TheFilterDropsForeignControlsAndErasesInTheOwnBackgroundWithoutBce) {
    struct Case {
        const char* term;
        std::vector<std::string> pieces;
        std::string passed;
    } cases[] = {
        {"xterm-256color", {"\x1b[40m\x1b[J", "ab"}, "\x1b[40m\x1b[Jab"},
        {"screen", {"\x1b[40m\x1b[J", "ab"}, "\x1b[40m\x1b[49m\x1b[J\x1b[40mab"},
        {"screen", {"\x1b[40", "m\x1b", "[K"}, "\x1b[40m\x1b[49m\x1b[K\x1b[40m"},
        {"screen", {"\x1b[m\x1b[K"}, "\x1b[m\x1b[K"},  // the own background already
        {"linux", {"\x1b[93mA\x1b[33mB\x1b[S"}, "A\x1b[33mB"},
    };
    for (const Case& c : cases) {
        ControlFilter f(terminalNamed(c.term));
        std::string out;
        for (const std::string& p : c.pieces) out += f.pass(p);
        EXPECT_EQ(out, c.passed) << c.term << " " << testing_support::printable(out);
    }
}
