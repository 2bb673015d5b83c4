// The benchmark's lower bound is one: no move of mnemovar, nor of the ncurses
// peer drawing the same screens, sends fewer bytes than it, on any session and
// terminal tried, a TERM without an entry too (mnemovar alone: ncurses cannot
// start there). And on screens made by hand, the moves it must find.
#include <gtest/gtest.h>

#include <string>

#include "lower_bound.h"
#include "session_player.h"
#include "support/file_helpers.h"
#include "support/terminals.h"

namespace {

using bench::TermCell;
using bench::TermScreen;

void write(TermScreen& s, int row, int col, const std::string& text, int fg = 7) {
    for (char c : text) s.at(row, col++) = TermCell{static_cast<char32_t>(c), fg, 0};
}

TermScreen blackScreen() {
    TermScreen s;
    for (TermCell& c : s.cells) c = TermCell{U' ', 7, 0};
    s.cursorVisible = false;
    return s;
}

struct HandCase {
    const char* what;
    std::size_t atMost, atLeast;
    TermScreen before, after;
    const char* term = "xterm-256color";
    const TermCell* pen = nullptr;  // the terminal's to begin with, where known
};

std::vector<HandCase> handCases() {
    std::vector<HandCase> cases;
    {
        HandCase c{"nothing changes", 0, 0, blackScreen(), blackScreen()};
        write(c.before, 4, 1, "text");
        c.after = c.before;
        cases.push_back(c);
    }
    {
        // cup to (12,40), then the cell: "\E[12;40H" and one byte.
        HandCase c{"one cell far from the cursor", 9, 9, blackScreen(), blackScreen()};
        write(c.after, 12, 40, "x");
        cases.push_back(c);
    }
    {
        // The last column written, the wrap reaches the next row.
        HandCase c{"a row written to its end and on into the next", 83, 83, blackScreen(), blackScreen()};
        c.before.cursorRow = 5;
        write(c.after, 5, 1, std::string(80, 'a'));
        write(c.after, 6, 1, "bcd");
        cases.push_back(c);
    }
    {
        // An el where the cursor is, on blanks left of the text that goes: "\E[K".
        HandCase c{"an erase starting left of a change", 3, 3, blackScreen(), blackScreen()};
        write(c.before, 3, 1, "abc  def");
        write(c.after, 3, 1, "abc");
        c.before.cursorRow = 3, c.before.cursorCol = 4;
        cases.push_back(c);
    }
    {
        // Rows 7-16 pushed down a row, a blank one coming in at 7: "\E[7;1H\E[L"
        // (il at row 7), and the row they push onto 17 is cleared by dl at 18:
        // "\E[18;1H\E[M". Far less than the ten rows drawn again.
        HandCase c{"a line inserted at row 7", 18, 1, blackScreen(), blackScreen()};
        for (int r = 7; r <= 17; ++r) write(c.before, r, 1, "row " + std::to_string(r) + " of the question");
        for (int r = 8; r <= 17; ++r) write(c.after, r, 1, "row " + std::to_string(r - 1) + " of the question");
        cases.push_back(c);
    }
    {
        // The cursor waits to wrap after the last column: the next row's
        // first cell is written without a move.
        HandCase c{"a cell written where the wrap waits", 1, 1, blackScreen(), blackScreen()};
        c.before.cursorRow = 5, c.before.cursorCol = 80;
        write(c.after, 6, 1, "x");
        cases.push_back(c);
    }
    {
        // The cursor's row drawn last: "y", "\E[2A" and a backspace, "x",
        // and the cursor is where it shows. Top to bottom costs the way back.
        HandCase c{"the row the cursor ends on drawn last", 7, 7, blackScreen(), blackScreen()};
        c.before.cursorVisible = c.after.cursorVisible = true;
        c.before.cursorRow = 12, c.before.cursorCol = 40;
        c.after.cursorRow = 10, c.after.cursorCol = 41;
        write(c.after, 10, 40, "x");
        write(c.after, 12, 40, "y");
        cases.push_back(c);
    }
    {
        // Rows 7-24 pushed down a row, the first two of them alike: the line
        // inserted at row 7, where the new text goes ("\E[6B\E[L" and it),
        // not at row 9 below the alike rows, which would bring a row of them
        // in to write again.
        HandCase c{"a line inserted above rows that look the same moved", 10, 10, blackScreen(), blackScreen()};
        for (int r = 1; r <= 6; ++r) write(c.before, r, 1, "heading row " + std::to_string(r));
        c.after = c.before;
        for (int r = 7; r <= 8; ++r) write(c.before, r, 1, std::string(80, '='));
        for (int r = 9; r <= 23; ++r) write(c.before, r, 1, "row " + std::to_string(r) + " of the question");
        for (int r = 8; r <= 9; ++r) write(c.after, r, 1, std::string(80, '='));
        for (int r = 10; r <= 24; ++r) write(c.after, r, 1, "row " + std::to_string(r - 1) + " of the question");
        write(c.after, 7, 1, "new");
        cases.push_back(c);
    }
    {
        // Rows 1-6 pushed down onto 7-12, rows below kept: on linux, from
        // row 7, "\E[6M" there, "\E[H" (cheaper than back up six rows) and
        // "\E[6L".
        HandCase c{"lines deleted, then home, then lines inserted", 11, 11, blackScreen(), blackScreen()};
        c.term = "linux";
        for (int r = 1; r <= 24; ++r) write(c.before, r, 1, "row " + std::to_string(r) + " of the question");
        for (int r = 1; r <= 6; ++r) c.after.at(r, 1) = TermCell{U' ', 7, 0};
        for (int r = 7; r <= 12; ++r) write(c.after, r, 1, "row " + std::to_string(r - 6) + " of the question");
        for (int r = 13; r <= 24; ++r) write(c.after, r, 1, "row " + std::to_string(r) + " of the question");
        c.before.cursorRow = 7;
        cases.push_back(c);
    }
    {
        // Rows 5-20 pushed down a row between rows kept, each with one letter
        // changed: no row is a row of before moved, yet a line deleted at
        // row 21 and one inserted at row 5 ("\E[21;1H\E[M\E[16A\E[L") and a
        // letter per row ("\E[6;3Hx", then a line feed, a backspace and "x"
        // for each next row) beat drawing them again.
        HandCase c{"a line inserted above rows alike but not the same", 71, 25, blackScreen(), blackScreen()};
        for (int r = 1; r <= 4; ++r) write(c.before, r, 1, "heading row " + std::to_string(r));
        for (int r = 23; r <= 25; ++r) write(c.before, r, 1, "footing row " + std::to_string(r));
        c.after = c.before;
        for (int r = 5; r <= 20; ++r) write(c.before, r, 1, "a question line numbered " + std::to_string(r * 7));
        for (int r = 6; r <= 21; ++r) {
            write(c.after, r, 1, "a question line numbered " + std::to_string((r - 1) * 7));
            write(c.after, r, 3, "x");
        }
        cases.push_back(c);
    }
    {
        // The colour of the cells below first, free, then "\E[32m", "\E[H"
        // and the one green cell: written in the order they come, the green
        // first, the way down to the others costs more.
        HandCase c{"a colour written first that comes later", 12, 12, blackScreen(), blackScreen()};
        c.before.cursorRow = 20;
        write(c.after, 1, 1, "g", 2);
        write(c.after, 20, 1, "abc", 1);
        cases.push_back(c);
    }
    {
        // The pen green on black, the cell to write red: "\E[31m" before it.
        // No program can write red while the terminal's pen is green.
        static const TermCell green{U' ', 2, 0};
        HandCase c{"a colour the pen does not have", 6, 6, blackScreen(), blackScreen()};
        c.pen = &green;
        write(c.after, 1, 1, "r", 1);
        c.before.cursorRow = c.before.cursorCol = 1;
        cases.push_back(c);
        // The pen red already: the cell alone.
        static const TermCell red{U' ', 1, 0};
        c.what = "a colour the pen has", c.atMost = c.atLeast = 1, c.pen = &red;
        cases.push_back(c);
    }
    return cases;
}

TEST(LowerBoundTest, ScreensMadeByHand) {
    for (const HandCase& c : handCases()) {
        const std::size_t bound =
            bench::lowerBound(testing_support::terminalNamed(c.term), c.before, c.after, 0, c.pen);
        EXPECT_LE(bound, c.atMost) << c.what << " on " << c.term;
        EXPECT_GE(bound, c.atLeast) << c.what << " on " << c.term;
    }
}

class BoundHeldTest : public testing::TestWithParam<std::string> {};

// Each move's bytes against its bound; `who` names the program.
void expectAtOrAbove(const bench::Run& r, const std::vector<bench::Move>& moves, const bench::Played& p,
                     const std::string& who) {
    ASSERT_EQ(moves.size(), p.perMove.size());
    int checked = 0;
    for (std::size_t i = 0; i < moves.size(); ++i) {
        const bench::Cost& c = p.perMove[i];
        EXPECT_GE(c.bytes, c.bound) << who << ", move " << i << " of \"" << r.steps[moves[i].step].name << "\"";
        if (c.bound > 0) ++checked;
    }
    // The sessions draw screens: a bound of 0 throughout would hold nothing.
    EXPECT_GT(checked, static_cast<int>(moves.size()) / 2) << who;
}

TEST_P(BoundHeldTest, NoMoveOfEitherProgramBelowIt) {
    const testing_support::TempDir folder("lower-bound-test");
    bench::fillFolder(folder.path());
    const bool peer = testing_support::terminalNamed(GetParam()).fromEntry();
    std::string error;
    const std::optional<bench::Run> r = bench::runOn(GetParam(), folder.path(), false, false, peer, error);
    ASSERT_TRUE(r.has_value()) << error;
    expectAtOrAbove(*r, r->moves, r->oursPlayed, "mnemovar");
    if (peer) expectAtOrAbove(*r, r->peerMoves, r->theirsPlayed, "ncurses");
}

std::vector<std::string> terminals() {
    std::vector<std::string> out(testing_support::TriedTerminals.begin(), testing_support::TriedTerminals.end());
    out.push_back("mnemovar-no-such-terminal");
    return out;
}

INSTANTIATE_TEST_SUITE_P(EveryTerminal, BoundHeldTest, testing::ValuesIn(terminals()),
                         [](const testing::TestParamInfo<std::string>& info) {
                             std::string name;
                             for (char c : info.param) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

}  // namespace
