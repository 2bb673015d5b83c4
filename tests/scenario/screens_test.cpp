/*
 * Scripts keys into a simulated console, runs the title screen, the documentation choice or the
 * whole program, and compares the recorded screens with the expected text, colours and cursor.
 * Keys are queued before the run starts, because the run consumes them. A key read keeps the
 * screen as it stood while the program waited, so the tests look at reads by index instead of at
 * the final screen. Rows and columns count from 1, on a title 40 columns wide and a menu and
 * documentation 80 wide.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drill/documentation_text.h"
#include "drill/operations.h"
#include "support/program_fixture.h"

using testing_support::ProgramTest;
using testing_support::textAt;
using testing_support::trimmedRow;

namespace {

const std::string Continue = "< PRESS ANY KEY TO CONTINUE >";

// Drops trailing blanks so that an expected line can be compared with trimmedRow. The empty test
// comes first because back() on an empty string is undefined; a line of blanks alone becomes "".
std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

class TitleTest : public ProgramTest {
protected:
    // The title screen as it stands while it waits for its key.
    const plat::TextScreen& shown() {
        con.type(" ");
        run([&] { drill::titleScreen(runtime); });
        auto reads = con.all(Kind::KeyRead);
        EXPECT_EQ(reads.size(), 1u);
        // at() throws when nothing was read, where the EXPECT above would let the test run on. The
        // reference outlives the local vector, so the record it points to has to live on in the
        // console.
        return reads.at(0)->screen;
    }
};

class DocumentationTest : public ProgramTest {
protected:
    // Choice 6 at the menu and one key for each page; the script ends at the next menu.
    void readBothPages() {
        // One known pair, so that a test can check afterwards that reading the pages left it
        // alone.
        setPairs({{"Capital of France?", "Paris"}});
        con.typeLine("6");
        con.type("ab");
        runMenu();
        auto reads = con.all(Kind::KeyRead);
        // ASSERT returns from this helper only, not from the calling test, which would then go on
        // with two default screens.
        ASSERT_EQ(reads.size(), 4u);  // 6, Enter and a key for each page
        // Reads 0 and 1 are the 6 and Enter at the menu, so page 1 is the screen waiting for "a"
        // and page 2 the one waiting for "b".
        page1 = reads[2]->screen;
        page2 = reads[3]->screen;
    }
    plat::TextScreen page1, page2;
};

}  // namespace

TEST_F(TitleTest, BoxesBannerAndPromptCellByCell) {
    const plat::TextScreen& s = shown();
    EXPECT_EQ(s.width(), 40);
    // An fg of -1 leaves the colour unchecked, as is done for blank cells; ch is a code page 437
    // code, such as 201 for a double-line corner.
    struct Expected {
        int row, col;
        std::uint8_t ch;
        int fg;
    } cells[] = {
        // The outer box; its bottom line replaced the side bars on row 21.
        {2, 2, 201, 12}, {2, 3, 205, 12}, {2, 37, 205, 12}, {2, 38, 187, 12},
        {3, 2, 186, 12}, {3, 38, 186, 12}, {20, 2, 186, 12}, {20, 38, 186, 12},
        {21, 2, 200, 12}, {21, 3, 205, 12}, {21, 38, 188, 12}, {22, 2, ' ', -1},
        {2, 39, ' ', -1}, {1, 2, ' ', -1},
        // The name box.
        {10, 9, 201, 10}, {10, 10, 205, 10}, {10, 31, 187, 10}, {11, 9, 186, 10},
        {11, 31, 186, 10}, {12, 9, 186, 10}, {12, 31, 186, 10}, {13, 9, 186, 10},
        {13, 31, 186, 10}, {14, 9, 200, 10}, {14, 30, 205, 10}, {14, 31, 188, 10},
        {10, 32, ' ', -1}, {11, 32, ' ', -1},
        // The banner and its underline, one column longer than the name box.
        {7, 8, 'K', 14}, {7, 33, ' ', -1}, {8, 7, ' ', -1}, {8, 8, 205, 9},
        {8, 33, 205, 9}, {8, 34, ' ', -1},
        {5, 19, 'Z', 14}, {5, 21, 'V', 14},
        {23, 7, 'P', 9}, {23, 33, 'e', 9},
    };
    for (const Expected& e : cells) {
        EXPECT_EQ(s.cell(e.row, e.col).ch, e.ch) << e.row << "," << e.col;
        if (e.fg >= 0) {
            EXPECT_EQ(s.cell(e.row, e.col).fg, e.fg) << e.row << "," << e.col;
        }
    }
    EXPECT_EQ(textAt(s, 7, 8, 26), "KESTRAVONICAL -- PRESENTS ");
    // 27 characters from column 7 end at column 33, the "e" checked in the table.
    EXPECT_EQ(textAt(s, 23, 7, 27), "Press space bar to continue");
    // The inside of the outer box is columns 3 to 37, 35 cells: 16 blanks, 3 letters and 16 blanks
    // put the Z in column 19.
    EXPECT_EQ(textAt(s, 5, 3, 35), std::string(16, ' ') + "ZEV" + std::string(16, ' '));
}

// The bars stand in columns 9 and 31, which leaves 31 - 9 - 1 = 21 cells; a text of another length
// would push the right bar out of line.
TEST_F(TitleTest, NameBoxLinesAreExactly21BetweenTheBars) {
    const plat::TextScreen& s = shown();
    EXPECT_EQ(textAt(s, 11, 10, 21), " MNEMOVAR            ");
    EXPECT_EQ(textAt(s, 12, 10, 21), std::string(21, ' '));
    EXPECT_EQ(textAt(s, 13, 10, 21), "    Version 8.708    ");
    for (int row = 11; row <= 13; ++row) {
        EXPECT_EQ(s.cell(row, 9).ch, 186) << row;
        EXPECT_EQ(s.cell(row, 31).ch, 186) << row;
    }
    EXPECT_EQ(s.cell(11, 11).fg, 10);
}

TEST_F(TitleTest, OwnLinesStandInsideTheOuterBoxAndRow25StaysFree) {
    const plat::TextScreen& s = shown();
    struct Line {
        int row, col, fg;
    } lines[] = {{16, 10, 10}, {18, 9, 14}, {19, 4, 14}};
    for (const Line& l : lines) {
        EXPECT_NE(s.cell(l.row, l.col).ch, ' ') << l.row;
        EXPECT_EQ(s.cell(l.row, l.col).fg, l.fg) << l.row;
        // Only the side bars of the outer box stand to the left and right.
        EXPECT_EQ(s.cell(l.row, 2).ch, 186) << l.row;
        EXPECT_EQ(s.cell(l.row, 38).ch, 186) << l.row;
        // The blanks between the left bar and the text: a line starting in column 10 has 7 of
        // them, columns 3 to 9.
        EXPECT_EQ(textAt(s, l.row, 3, l.col - 3), std::string(l.col - 3, ' ')) << l.row;
        // A line too long for the box would run under the side bar and show on past it.
        EXPECT_EQ(s.cell(l.row, 37).ch, ' ') << l.row;
        EXPECT_EQ(textAt(s, l.row, 39, 2), "  ") << l.row;
    }
    // Between the texts the box is empty inside, and nothing stands outside it but the prompt.
    for (int row : {3, 4, 6, 9, 15, 17, 20})
        EXPECT_EQ(textAt(s, row, 3, 35), std::string(35, ' ')) << row;
    for (int row : {1, 22, 24, 25}) EXPECT_EQ(trimmedRow(s, row), "") << row;
}

TEST_F(TitleTest, NoCursorWhileItWaits) {
    const plat::TextScreen& s = shown();
    EXPECT_FALSE(s.cursorVisible());
}

TEST_F(TitleTest, AnyKeyLeavesItAndIsNotUsed) {
    const plat::Key keys[] = {
        plat::Key::character(' '),           plat::Key::character('x'),
        plat::Key::character('7'),           plat::Key::character(plat::Key::Enter),
        plat::Key::character(plat::Key::Escape), plat::Key::extended(plat::scan::F1),
        plat::Key::extended(plat::scan::Up),
    };
    for (const plat::Key& key : keys) {
        // A new harness for each key, so that the reads and pauses counted below belong to this
        // key alone.
        testing_support::ProgramHarness h;
        h.con.press(key);
        h.con.typeLine("9");
        h.run([&] { drill::runProgram(h.runtime, *h.store); });
        SCOPED_TRACE(static_cast<int>(key.code));
        auto reads = h.con.all(Kind::KeyRead);
        ASSERT_GE(reads.size(), 1u);
        EXPECT_EQ(reads[0]->screen.width(), 40);
        EXPECT_EQ(reads[0]->key, key);
        // The key went no further: the menu read "9" alone and rejected it once.
        auto pauses = h.con.all(Kind::Pause);
        ASSERT_EQ(pauses.size(), 1u);
        // The blank after the 9 shows that the entry holds one character; a title key passed on,
        // such as x, would stand here too.
        EXPECT_EQ(textAt(pauses[0]->screen, 22, 67, 2), "9 ");
        EXPECT_EQ(pauses[0]->screen.width(), 80);
    }
}

TEST_F(TitleTest, ShownOnceBeforeTheFirstMenuAndNeverAgain) {
    store->pairCount = 3;  // whatever the store held, the menu starts with no pairs
    con.type("x");
    con.typeLine("6");
    con.type("ab");
    con.typeLine("9");
    con.typeLine("");
    run([&] { drill::runProgram(runtime, *store); });
    EXPECT_EQ(store->pairCount, 0);
    auto reads = con.all(Kind::KeyRead);
    // One key for the title, two for "6" and Enter, two for the pages, two for "9" and Enter, and
    // one for the last Enter: 8.
    ASSERT_EQ(reads.size(), 8u);
    EXPECT_EQ(reads[0]->screen.width(), 40);
    EXPECT_EQ(textAt(reads[0]->screen, 7, 8, 13), "KESTRAVONICAL");
    for (std::size_t i = 1; i < reads.size(); ++i) {
        EXPECT_EQ(reads[i]->screen.width(), 80) << i;
        for (int row = 1; row <= 25; ++row)
            EXPECT_EQ(reads[i]->screen.rowText(row).find("KESTRAVONICAL"), std::string::npos)
                << i << " row " << row;
    }
    EXPECT_EQ(at(1, 36, 8), "MNEMOVAR");
}

TEST_F(DocumentationTest, PageOneOnAClearedScreenThenTheContinuePrompt) {
    readBothPages();
    const drill::DocumentationText& doc = drill::documentationText();
    // The rows of page 1 in order, entry 0 being row 1. Seven blank strings and two headings
    // around the blocks stand for their spacing, and the three blanks at the end fill the rows
    // above the prompt.
    std::vector<std::string> expected = {doc.heading, "", doc.subheading, ""};
    expected.insert(expected.end(), doc.blocks[0].begin(), doc.blocks[0].end());
    expected.push_back("");
    expected.insert(expected.end(), doc.blocks[1].begin(), doc.blocks[1].end());
    expected.push_back("");
    expected.push_back("");
    expected.push_back("");
    // Stops the test before the loop below could index past the end of the list.
    ASSERT_EQ(expected.size(), 23u);
    for (int row = 1; row <= 23; ++row)
        EXPECT_EQ(trimmedRow(page1, row), trimmed(expected[row - 1])) << "row " << row;
    // The prompt is 29 characters long and starts in column 25, so it ends in column 53.
    EXPECT_EQ(trimmedRow(page1, 24), std::string(24, ' ') + Continue);
    EXPECT_EQ(trimmedRow(page1, 25), "");
    EXPECT_EQ(page1.cell(1, 31).fg, 14);
    EXPECT_EQ(page1.cell(15, 10).fg, 14);
    EXPECT_EQ(page1.cell(24, 25).fg, 10);
    EXPECT_EQ(page1.width(), 80);
}

TEST_F(DocumentationTest, PageTwoScrollsPageOneUpAndTheSecondPromptStandsOnRow24) {
    readBothPages();
    const drill::DocumentationText& doc = drill::documentationText();
    const auto& block2 = doc.blocks[1];
    const auto& block3 = doc.blocks[2];
    const auto& block4 = doc.blocks[3];
    // The end of page 1, moved up by fifteen rows.
    for (int row = 1; row <= 5; ++row)
        EXPECT_EQ(trimmedRow(page2, row), trimmed(block2[row + 5])) << "row " << row;
    // Rows 6 to 8 are the blank rows 21 to 23 of page 1 after the scroll; 15 and 23 are the gaps
    // after blocks 3 and 4.
    for (int row : {6, 7, 8, 15, 23}) EXPECT_EQ(trimmedRow(page2, row), "") << "row " << row;
    // The first prompt, with page 2 going on from its end and wrapping at a blank.
    EXPECT_EQ(textAt(page2, 9, 25, 29), Continue);
    EXPECT_EQ(page2.cell(9, 25).fg, 10);
    // The prompt moved from row 24 to row 9 and ends in column 53, which leaves columns 54 to 80,
    // 27 cells, for the start of block 3. The rest of that line, from index 27, is on row 10.
    EXPECT_EQ(textAt(page2, 9, 54, 27), block3[0].substr(0, 27));
    EXPECT_EQ(page2.cell(9, 80).ch, ' ');
    EXPECT_NE(page2.cell(10, 1).ch, ' ');
    EXPECT_EQ(trimmedRow(page2, 10), trimmed(block3[0].substr(27)));
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ(trimmedRow(page2, 10 + i), trimmed(block3[i])) << "block 3 line " << i + 1;
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(trimmedRow(page2, 16 + i), trimmed(block4[i])) << "block 4 line " << i + 1;
    EXPECT_EQ(trimmedRow(page2, 24), std::string(24, ' ') + Continue);
    EXPECT_EQ(page2.cell(24, 25).fg, 10);
    EXPECT_EQ(page2.cell(17, 10).fg, 14);
    EXPECT_EQ(page2.cursorRow(), 24);
    // The cursor rests just past the prompt, 25 + 29 = 54.
    EXPECT_EQ(page2.cursorCol(), 54);
    EXPECT_EQ(trimmedRow(page2, 25), "");
}

TEST_F(DocumentationTest, SecondKeyBringsAFreshMenuAndNothingChanged) {
    readBothPages();
    EXPECT_EQ(at(1, 36, 8), "MNEMOVAR");
    EXPECT_EQ(ch(23, 1), 200);
    // Row 24 held the continue prompt, so an empty row shows that the menu cleared the page.
    EXPECT_EQ(row(24), "");
    EXPECT_EQ(screen().cursorRow(), 22);
    EXPECT_EQ(screen().cursorCol(), 67);
    EXPECT_EQ(con.count(Kind::Beep), 0);
    EXPECT_EQ(store->pairCount, 1);
    EXPECT_EQ(store->pair(1).question, "Capital of France?");
    EXPECT_EQ(store->pair(1).answer, "Paris");
}
