/*
 * Plays the program in a pseudo-terminal and checks the title screen, the step from it to the
 * menu, and the two documentation pages. The tests wait for an expected text or layout before they
 * read single cells, colours or the cursor. Rows and columns count from 1 in charAt and fgAt, but
 * a find in rowText gives an offset from 0, so offset 30 is column 31.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/mnemovar_session.h"

using testing_support::MnemovarSession;
using testing_support::paletteOf;
using testing_support::PtySession;
using testing_support::spaced;

namespace {

const std::string Prompt = "< PRESS ANY KEY TO CONTINUE >";

// Stops at the title screen, before any key.
bool atTitle(MnemovarSession& s) {
    // Title letters stand two columns apart, so the text is looked for in its spaced form.
    return s.pty->waitForRawMode() && s.pty->waitForText(spaced("Press space bar to continue"));
}

}  // namespace

TEST(TitleTerminal, DrawnAt40ColumnsWithEachCellTwoColumnsWide) {
    MnemovarSession s;
    PtySession& t = s.t();
    ASSERT_TRUE(atTitle(s)) << t.screenText();
    // Cell c of a row stands in terminal columns 2c-1 and 2c.
    struct Expected {
        // These are terminal columns: cell 9 starts at 2*9-1 = 17. A horizontal line also fills
        // its cell's second column, while a right corner leaves it blank, as at 75 and 76.
        int row, col;
        char32_t ch;
        int dosColour;  // -1: a blank, whose colour does not show
    } cells[] = {
        {2, 3, U'╔', 12},   {2, 4, U'═', 12},   {2, 73, U'═', 12},  {2, 75, U'╗', 12},
        {2, 76, U' ', -1},  {3, 3, U'║', 12},   {20, 75, U'║', 12}, {21, 3, U'╚', 12},
        {21, 74, U'═', 12}, {21, 75, U'╝', 12}, {10, 17, U'╔', 10}, {10, 61, U'╗', 10},
        {11, 21, U'M', 10}, {11, 22, U' ', -1}, {13, 61, U'║', 10}, {14, 17, U'╚', 10},
        {14, 61, U'╝', 10}, {7, 15, U'K', 14},  {8, 15, U'═', 9},   {8, 66, U'═', 9},
        {8, 67, U' ', -1},  {5, 37, U'Z', 14},  {23, 13, U'P', 9},
    };
    for (const Expected& e : cells) {
        EXPECT_EQ(t.charAt(e.row, e.col), e.ch) << e.row << "," << e.col;
        if (e.dosColour >= 0) {
            EXPECT_EQ(t.fgAt(e.row, e.col), paletteOf(e.dosColour)) << e.row << "," << e.col;
        }
    }
    EXPECT_NE(t.rowText(11).find(spaced("MNEMOVAR")), std::string::npos);
    EXPECT_NE(t.rowText(13).find(spaced("Version 8.708")), std::string::npos);
    EXPECT_NE(t.rowText(7).find(spaced("KESTRAVONICAL -- PRESENTS")), std::string::npos);
    EXPECT_EQ(t.rowText(25), std::string(80, ' '));
    EXPECT_FALSE(t.cursorVisible());
    EXPECT_FALSE(t.altScreen());
}

TEST(TitleTerminal, AnyKeyGoesOnToTheMenu) {
    // The last two are arrow up and F1, which send several bytes for one key press.
    for (const char* key : {" ", "x", "\r", "\x1b[A", "\x1bOP"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(key)));
        // The title comes once per run, so each key needs a new session.
        MnemovarSession s;
        PtySession& t = s.t();
        ASSERT_TRUE(atTitle(s)) << t.screenText();
        t.send(key);
        ASSERT_TRUE(t.waitFor([&] { return s.menuShown(); })) << t.screenText();
        // Menu letters take one column each: N follows M directly, where the title has a blank.
        EXPECT_EQ(t.charAt(1, 36), U'M');
        EXPECT_EQ(t.charAt(1, 37), U'N');
        EXPECT_EQ(t.charAt(6, 40), U'╦');
        EXPECT_EQ(t.rowText(7).find(spaced("KESTRA")), std::string::npos);
        EXPECT_TRUE(t.cursorVisible());
    }
}

TEST(TitleTerminal, DocumentationTwoPagesThenTheMenuAgain) {
    MnemovarSession s;
    PtySession& t = s.t();
    ASSERT_TRUE(s.atMenu()) << t.screenText();
    s.line("6");
    ASSERT_TRUE(t.waitFor([&] {
        return t.rowText(1).find("MNEMOVAR DOCUMENTATION") == 30 &&
               t.rowText(24).find(Prompt) == 24;
    })) << t.screenText();
    EXPECT_EQ(t.fgAt(1, 31), paletteOf(14));
    EXPECT_EQ(t.fgAt(10, 10), paletteOf(14));
    EXPECT_EQ(t.fgAt(24, 25), paletteOf(10));
    EXPECT_EQ(t.rowText(5).find_first_not_of(' '), 9u);
    t.send("x");
    // Page 2 scrolls page 1 up; the first prompt moves up with it.
    ASSERT_TRUE(t.waitFor([&] {
        // The prompt alone would prove nothing, since page 1 already had it in row 24.
        return t.rowText(22).find("instead, and the sample stays intact.") == 9 &&
               t.rowText(24).find(Prompt) == 24;
    })) << t.screenText();
    EXPECT_EQ(t.rowText(9).find(Prompt), 24u);
    // The prompt fills columns 25 to 53, so this A belongs to other text on its row.
    EXPECT_EQ(t.charAt(9, 63), U'A');
    EXPECT_EQ(t.rowText(1).find("MNEMOVAR DOCUMENTATION"), std::string::npos);
    EXPECT_EQ(t.fgAt(24, 25), paletteOf(10));
    t.send("y");
    ASSERT_TRUE(t.waitFor([&] { return s.menuShown(); })) << t.screenText();
    EXPECT_EQ(t.charAt(1, 36), U'M');
    EXPECT_EQ(t.rowText(9).find(Prompt), std::string::npos);
}
