/*
 * Drives a plat::TextScreen in memory through its cursor, colour, scrolling and clearing
 * operations, then reads back cells, cursor and counters to pin down how a 25-row text display
 * behaves. Rows and columns count from 1; rows 1 to 24 scroll together, while row 25 stands apart
 * and clips. The later tests are tables of small lambdas, each run on a screen of its own, so no
 * case sees text or counts left by another. They cover the bookkeeping beside the cells: scroll
 * and clear counts, the mark that a row continues the one above, and row revisions, which change
 * when cells are written.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "term/screen.h"
#include "support/scripted_console.h"

using plat::TextScreen;
using testing_support::textAt;
using testing_support::trimmedRow;

namespace {

struct Pos {
    int row, col;
};

void expectCursor(const TextScreen& s, Pos p) {
    EXPECT_EQ(s.cursorRow(), p.row);
    EXPECT_EQ(s.cursorCol(), p.col);
}

}  // namespace

TEST(TextScreen, WritesAtTheCursorInTheCurrentColour) {
    TextScreen s;
    s.setColour(14);
    s.locate(3, 5);
    s.write("ab");
    s.setColour(15);
    s.put('c');
    EXPECT_EQ(textAt(s, 3, 5, 3), "abc");
    EXPECT_EQ(s.cell(3, 5).fg, 14);
    EXPECT_EQ(s.cell(3, 7).fg, 15);
    expectCursor(s, {3, 8});
}

// Filling a row leaves the cursor reported on the last column, not on the next row, and the move
// is put off. With width 80, eighty '=' leave it at 1,80 and lineEnd goes to 2,1; wrapping at once
// would have made that 3,1. Eighty 'x' then park it on row 2, and 'y' brings the wrap, landing at
// 3,1 with the cursor after it at 3,2.
TEST(TextScreen, LastColumnParksTheCursorUntilAnotherCharacter) {
    for (int width : {40, 80}) {
        TextScreen s(width);
        s.write(std::string(width, '='));
        expectCursor(s, {1, width});
        EXPECT_TRUE(s.cursorParked());
        s.lineEnd();  // one row down, not two
        expectCursor(s, {2, 1});
        s.write(std::string(width, 'x'));
        s.put('y');  // the wrap happens only now
        EXPECT_EQ(s.cell(3, 1).ch, 'y');
        expectCursor(s, {3, 2});
    }
}

TEST(TextScreen, LineEndOnRow24ScrollsRowsOneTo24) {
    TextScreen s;
    // A colour other than 0 is set so that the check on cell 24,1 can tell a freshly blanked row
    // from one that took over the current colour.
    s.setColour(14);
    for (int r = 1; r <= 24; ++r) {
        s.locate(r, 1);
        s.write("row" + std::to_string(r));
    }
    s.locate(25, 1);
    s.write("footer");
    s.locate(24, 10);
    s.lineEnd();
    EXPECT_EQ(trimmedRow(s, 1), "row2");
    EXPECT_EQ(trimmedRow(s, 23), "row24");
    EXPECT_EQ(trimmedRow(s, 24), "");
    EXPECT_EQ(s.cell(24, 1).fg, 0);  // a scrolled-in row is blank in black
    EXPECT_EQ(trimmedRow(s, 25), "footer");
    expectCursor(s, {24, 1});
}

TEST(TextScreen, WrapOnRow24Scrolls) {
    TextScreen s;
    s.locate(1, 1);
    s.write("top");
    // From column 79, 'a' and 'b' fill the row and 'c' needs a new one. Row 24 cannot wrap into
    // row 25, so rows 1 to 24 move up: "ab" ends on row 23, "top" is lost and 'c' lands at 24,1.
    s.locate(24, 79);
    s.write("abc");
    EXPECT_EQ(trimmedRow(s, 1), "");
    EXPECT_EQ(textAt(s, 23, 79, 2), "ab");
    EXPECT_EQ(s.cell(24, 1).ch, 'c');
    expectCursor(s, {24, 2});
}

TEST(TextScreen, Row25ClipsAtTheEdgeAndLineEndGoesHome) {
    TextScreen s;
    s.locate(1, 1);
    s.write("keep");
    // Starting at column 78 there is room for three of the four characters: W, X and Y take 78 to
    // 80 and Z is dropped.
    s.locate(25, 78);
    s.write("WXYZ");
    EXPECT_EQ(textAt(s, 25, 78, 3), "WXY");
    EXPECT_EQ(trimmedRow(s, 24), "");  // nothing wrapped onto other rows
    EXPECT_EQ(trimmedRow(s, 1), "keep");
    s.lineEnd();
    expectCursor(s, {1, 1});
    EXPECT_EQ(trimmedRow(s, 1), "keep");  // no scrolling
}

TEST(TextScreen, UnputTakesBackAcrossTheRowBoundary) {
    TextScreen s;
    s.locate(5, 79);
    s.write("abc");  // a, b at 79-80, c at row 6 col 1
    // The cursor stands at 6,2 here, so the first unput blanks 6,1. The second starts from column
    // 1 and has to step back to 5,80 and blank 'b'. Writing "Bc" afterwards shows that the wrap
    // works again from there.
    s.unput();
    expectCursor(s, {6, 1});
    EXPECT_EQ(s.cell(6, 1).ch, ' ');
    s.unput();
    expectCursor(s, {5, 80});
    EXPECT_EQ(s.cell(5, 80).ch, ' ');
    s.write("Bc");
    EXPECT_EQ(textAt(s, 5, 79, 2), "aB");
    EXPECT_EQ(s.cell(6, 1).ch, 'c');
}

TEST(TextScreen, SetWidthAndClearBlankEverything) {
    TextScreen s;
    s.locate(10, 10);
    s.write("x");
    s.setWidth(40);
    EXPECT_EQ(s.width(), 40);
    EXPECT_EQ(s.cell(10, 10).ch, ' ');
    expectCursor(s, {1, 1});
    // Column 41 was valid at the old width, so this shows that the bounds follow setWidth. The
    // widths used in these tests are 40 and 80; 60 is refused by an exception.
    EXPECT_THROW(s.locate(1, 41), std::out_of_range);
    EXPECT_THROW(s.setWidth(60), std::invalid_argument);
}

TEST(TextScreen, ScrollsCountOnlyRowsOneTo24MovingUp) {
    struct Case {
        const char* what;
        void (*act)(TextScreen&);
        std::uint64_t scrolls;
    } cases[] = {
        {"line end on row 24", [](TextScreen& s) { s.locate(24, 3); s.lineEnd(); }, 1},
        {"three line ends on row 24", [](TextScreen& s) {
             s.locate(24, 1);
             for (int i = 0; i < 3; ++i) s.lineEnd();
         }, 3},
        {"a wrap on row 24", [](TextScreen& s) { s.locate(24, 80); s.write("ab"); }, 1},
        {"line end on row 23", [](TextScreen& s) { s.locate(23, 1); s.lineEnd(); }, 0},
        {"row 25 goes home", [](TextScreen& s) { s.locate(25, 1); s.lineEnd(); }, 0},
        {"clear and width", [](TextScreen& s) { s.clear(); s.setWidth(40); }, 0},
    };
    for (const Case& c : cases) {
        TextScreen s;
        // The difference is compared, so the test does not depend on where the counter starts.
        const std::uint64_t before = s.scrolls();
        c.act(s);
        EXPECT_EQ(s.scrolls() - before, c.scrolls) << c.what;
    }
}

TEST(TextScreen, ClearsCountEveryClearingOfTheScreen) {
    TextScreen s;
    const std::uint64_t before = s.clears();
    s.locate(24, 1);
    s.lineEnd();  // a scroll is no clearing
    s.write("x");
    EXPECT_EQ(s.clears(), before);
    s.clear();
    s.setWidth(40);
    // clear and setWidth add one each, since a change of width blanks the screen too.
    EXPECT_EQ(s.clears(), before + 2);
}

TEST(TextScreen, ARowContinuesAboveOnlyWhenTextRanOnIntoIt) {
    struct Case {
        const char* what;
        void (*act)(TextScreen&);
        int row;
        bool continues;
    } cases[] = {
        {"a wrap", [](TextScreen& s) { s.locate(5, 79); s.write("abc"); }, 6, true},
        {"a full row, then a line end", [](TextScreen& s) {
             s.locate(5, 1);
             s.write(std::string(80, 'a'));
             s.lineEnd();
             s.write("b");
         }, 6, false},
        {"a wrap, then the row written again from its start", [](TextScreen& s) {
             s.locate(5, 79);
             s.write("abc");
             s.locate(6, 1);
             s.write("d");
         }, 6, false},
        {"a wrap on row 24, which scrolls", [](TextScreen& s) { s.locate(24, 79); s.write("abc"); }, 24, true},
        {"a wrap that scrolled up a row", [](TextScreen& s) {
             s.locate(23, 79);
             s.write("abc");
             s.locate(24, 1);
             s.lineEnd();
         }, 23, true},
        {"a wrap, then a clear", [](TextScreen& s) {
             s.locate(5, 79);
             s.write("abc");
             s.clear();
         }, 6, false},
    };
    // The mark belongs to the text and travels with its row: a wrap from row 23 into row 24 is
    // found on row 23 after one scroll. It goes when the row is cleared or written again from
    // column 1, and a full row ended by lineEnd never sets it, because the parked cursor did not
    // wrap.
    for (const Case& c : cases) {
        TextScreen s;
        c.act(s);
        EXPECT_EQ(s.continuesAbove(c.row), c.continues) << c.what;
    }
}

namespace {

// The rows whose revision an operation changed, on a screen with text on
// every row and the cursor at 3,5.
std::vector<int> rowsChangedBy(void (*op)(TextScreen&)) {
    TextScreen s;
    for (int row = 1; row <= TextScreen::Rows; ++row) {
        s.locate(row, 1);
        s.write("text");
    }
    // Each row holds "text" in columns 1 to 4, so 3,5 is the first free cell of row 3. The
    // revisions are noted after this setup, so only what op does can show up as a change.
    s.locate(3, 5);
    std::array<std::uint64_t, TextScreen::Rows> before{};
    for (int row = 1; row <= TextScreen::Rows; ++row) before[row - 1] = s.rowRevision(row);
    op(s);
    std::vector<int> changed;
    for (int row = 1; row <= TextScreen::Rows; ++row)
        if (s.rowRevision(row) != before[row - 1]) changed.push_back(row);
    return changed;
}

std::vector<int> rowRange(int first, int last) {
    std::vector<int> rows;
    for (int row = first; row <= last; ++row) rows.push_back(row);
    return rows;
}

}  // namespace

TEST(TextScreen, RowRevisionsChangeExactlyWithTheRowsCells) {
    struct Case {
        const char* name;
        void (*op)(TextScreen&);
        std::vector<int> rows;
    };
    // The row expected is the one whose cell is written, not the one the cursor starts on: unput
    // from 4,1 blanks 3,80 and so changes row 3 alone. A scroll changes rows 1 to 24 and leaves
    // 25, whereas clear changes all 25. Moving the cursor or choosing a colour touches no cell.
    const std::vector<Case> cases = {
        {"put", [](TextScreen& s) { s.put('x'); }, {3}},
        {"put past the last column", [](TextScreen& s) { s.locate(3, 80); s.write("xy"); }, {3, 4}},
        {"unput across the row boundary", [](TextScreen& s) { s.locate(4, 1); s.unput(); }, {3}},
        {"unput at home", [](TextScreen& s) { s.locate(1, 1); s.unput(); }, {}},
        {"line end on row 24 scrolls", [](TextScreen& s) { s.locate(24, 1); s.lineEnd(); }, rowRange(1, 24)},
        {"line end elsewhere", [](TextScreen& s) { s.lineEnd(); }, {}},
        {"clear", [](TextScreen& s) { s.clear(); }, rowRange(1, 25)},
        {"locate, colour and cursor", [](TextScreen& s) { s.locate(9, 9); s.setColour(12); s.setCursorVisible(false); }, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(rowsChangedBy(c.op), c.rows) << c.name;
}

TEST(TextScreen, ARowRevisionNamesTheCellsAcrossScreens) {
    TextScreen a, b;
    a.write("same");
    b.write("same");
    EXPECT_NE(a.rowRevision(1), b.rowRevision(1));  // drawn apart: not known to be the same
    // A copy keeps the revisions, since its cells are known to be equal. After one put on each
    // side the two must differ again, so a plain count of changes per screen would not do: both
    // would have reached the same number. Row 2, untouched in both, still matches.
    TextScreen copy = a;
    EXPECT_EQ(copy.rowRevision(1), a.rowRevision(1));
    copy.put('x');
    a.put('y');
    EXPECT_NE(copy.rowRevision(1), a.rowRevision(1));
    EXPECT_EQ(copy.rowRevision(2), a.rowRevision(2));
}
