/*
 * Draws text on a TextScreen and checks the plain lines that LineRenderer makes of it. A Lines
 * object pairs one screen with one renderer, and the renderer remembers what it has written, so a
 * result depends on the calls made before it on the same object. A test draws, then asks through
 * wait(), where the cursor's row is left open as a prompt, or through point(), where written text
 * ends with a newline. Answers go in through typed(), which puts them on the screen as well.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "term/charset.h"
#include "term/line_renderer.h"
#include "term/screen.h"

using plat::Key;
using plat::LineRenderer;
using plat::TextScreen;

namespace {

constexpr char TopLeft = '\xC9', Horizontal = '\xCD', TopRight = '\xBB', Vertical = '\xBA';
constexpr char LeftTee = '\xCC', RightTee = '\xB9', TopTee = '\xCB', BottomTee = '\xCA';
constexpr char BottomLeft = '\xC8', BottomRight = '\xBC';

// Rows and columns count from 1. The cursor stays behind the text, so the last call before wait()
// decides which row is the prompt.
void at(TextScreen& s, int row, int col, std::string_view cp437) {
    s.locate(row, col);
    s.write(cp437);
}

// One end piece, 78 horizontals and the other end piece fill exactly the 80 columns of a row.
std::string bar(char left, char right) { return left + std::string(78, Horizontal) + right; }

// A frame of the whole width with a title in its top line and two columns
// parted by a line at column 40, as the menu has; the cursor after a prompt
// below it.
void drawFramedColumns(TextScreen& s) {
    at(s, 1, 1, bar(TopLeft, TopRight));
    at(s, 1, 37, "TITLE");
    for (int row = 2; row <= 9; ++row) {
        at(s, row, 1, std::string(1, Vertical));
        at(s, row, 80, std::string(1, Vertical));
    }
    at(s, 2, 5, "An introduction");
    // Drawn after the sides, so that its tees replace the verticals at columns 1 and 80 of row 3.
    // The tee at column 40 must follow in turn, as the bar would cover it.
    at(s, 3, 1, bar(LeftTee, RightTee));
    at(s, 3, 40, std::string(1, TopTee));
    for (int row = 4; row <= 8; ++row) at(s, row, 40, std::string(1, Vertical));
    at(s, 4, 5, "1.  FIRST ITEM");
    // Indented under the item above, this row is expected as its continuation: "1.  FIRST ITEM ON
    // TWO ROWS".
    at(s, 5, 5, "    ON TWO ROWS");
    at(s, 4, 44, "2.  SECOND ITEM");
    at(s, 5, 44, "    ALSO ON TWO");
    // Row 6 stays blank in both columns. Item 3 is expected after item 2 although it stands in the
    // left column: both columns above the gap are read before the rows below it.
    at(s, 7, 5, "3.  THIRD");
    at(s, 9, 1, bar(LeftTee, RightTee));
    at(s, 9, 40, std::string(1, BottomTee));
    at(s, 10, 1, bar(BottomLeft, BottomRight));
    at(s, 11, 5, "    CHOOSE? ");
}

struct Lines {
    explicit Lines(bool linesShown = false, plat::GlyphEncoder encoder = {}) : r(linesShown, std::move(encoder)) {}
    // The string starts empty at each call, so the result is what this one call added; what was
    // written earlier is known only to r.
    std::string wait() {
        std::string out;
        r.atWait(s, out);
        return out;
    }
    std::string point() {
        std::string out;
        r.atPoint(s, out);
        return out;
    }
    // The renderer is called while the cursor still stands behind the typed text; the line end
    // comes afterwards, since it moves the cursor on and may scroll the row.
    std::string typed(std::string_view text) {
        s.write(text);
        std::string out;
        r.lineTyped(s, out);
        s.lineEnd();
        return out;
    }
    TextScreen s;
    LineRenderer r;
};

}  // namespace

TEST(LineRenderer, FramesAreLeftOutAndItsColumnsReadOneAfterTheOther) {
    Lines l;
    drawFramedColumns(l.s);
    EXPECT_EQ(l.wait(),
              "TITLE\n"
              "An introduction\n"
              "1.  FIRST ITEM ON TWO ROWS\n"
              "2.  SECOND ITEM ALSO ON TWO\n"
              "3.  THIRD\n"
              "CHOOSE? ");
}

TEST(LineRenderer, ABoxCharacterOnItsOwnIsText) {
    Lines l;
    // The run of horizontals is left out as a line, though no corner or side joins it: nothing of
    // row 1 is expected below.
    at(l.s, 1, 1, std::string(20, Horizontal));
    // From column 3 on, the \xD9 lands in column 11, right under the 20 columns of the line. It
    // must still come out as text, as must the arrow glyph of byte \x11.
    at(l.s, 2, 3, "<ENTER \x11\xD9 >");  // ┘ under a line that has no arm down
    EXPECT_EQ(l.point(), "<ENTER \u25C4\u2518 >\n");
}

TEST(LineRenderer, WritesOnlyWhatChangedSinceTheLastWait) {
    Lines l;
    at(l.s, 2, 1, "first");
    at(l.s, 3, 1, "second");
    at(l.s, 5, 1, "ANSWER? ");
    EXPECT_EQ(l.wait(), "first\nsecond\nANSWER? ");
    EXPECT_EQ(l.typed("x"), "x\n");
    // The steps share one screen and one renderer, so each builds on the rows left by those before
    // it; their order matters.
    struct Step {
        const char* what;
        void (*draw)(TextScreen&);
        const char* out;
    } steps[] = {
        {"the same screen", [](TextScreen&) {}, ""},
        {"a row below", [](TextScreen& s) { at(s, 7, 1, "third"); }, "third\n"},
        {"a row changed: all of it", [](TextScreen& s) { at(s, 3, 1, "SEC"); }, "SECond\n"},
        {"text taken away", [](TextScreen& s) { at(s, 2, 1, "     "); }, ""},
        {"only colour", [](TextScreen& s) {
             s.setColour(12);
             at(s, 7, 1, "third");
         }, ""},
    };
    for (const Step& step : steps) {
        step.draw(l.s);
        EXPECT_EQ(l.point(), step.out) << step.what;
    }
}

TEST(LineRenderer, AClearedScreenStartsANewBlockAfterAnEmptyLine) {
    Lines l;
    at(l.s, 3, 1, "one");
    EXPECT_EQ(l.point(), "one\n");  // nothing before the first block
    l.s.clear();
    at(l.s, 3, 1, "one");  // the same text, shown anew
    EXPECT_EQ(l.point(), "\none\n");
    l.s.clear();
    // The empty line owed for a clear is held back until there is text to follow it, so the next
    // clear does not add a second one.
    EXPECT_EQ(l.point(), "");  // a blank screen writes nothing
    l.s.clear();
    at(l.s, 1, 1, "two");
    EXPECT_EQ(l.point(), "\ntwo\n");  // one empty line however often it was cleared
}

TEST(LineRenderer, RowsBelowTheCursorComeBeforeThePrompt) {
    Lines l;
    at(l.s, 25, 5, "  FOOTER TEXT");
    at(l.s, 2, 1, "QUESTION");
    // The prompt moves to row 3. The footer in row 25 is still expected before it, as the prompt
    // has to be the last thing written.
    l.s.lineEnd();
    l.s.write("? ");
    EXPECT_EQ(l.wait(), "QUESTION\nFOOTER TEXT\n? ");
}

TEST(LineRenderer, TextWrittenOnAfterThePromptStaysOnItsLine) {
    struct Case {
        const char* what;
        std::string_view after;
        const char* out;
    } cases[] = {
        {"the key shown after a question", "n", "n\n"},
        {"text that starts with blanks", "   goes on", "\ngoes on\n"},
    };
    for (const Case& c : cases) {
        Lines l;
        at(l.s, 24, 1, "END (Y/N)? ");
        EXPECT_EQ(l.wait(), "END (Y/N)? ");
        l.s.write(c.after);
        l.s.lineEnd();  // scrolls the prompt's row up
        // The renderer has to follow the prompt from row 24 to row 23, or it would write "END
        // (Y/N)? " again. Leading blanks make the text after it a line of its own, hence the
        // newline first.
        EXPECT_EQ(l.point(), c.out) << c.what;
    }
}

TEST(LineRenderer, ATypedLineIsWrittenOnlyWhereNothingElseShowsIt) {
    for (bool shown : {false, true}) {
        Lines l(shown);
        at(l.s, 23, 1, "NAME? ");
        EXPECT_EQ(l.wait(), "NAME? ");
        // Long enough to run on past the row's end and scroll.
        const std::string name = "a name " + std::string(80, 'x');
        // With the prompt's 6 characters the 87 of the name make 93, so 13 go to the next row;
        // they are still expected as one line.
        EXPECT_EQ(l.typed(name), shown ? "" : name + "\n") << shown;
        l.s.write("NEXT");
        EXPECT_EQ(l.wait(), "NEXT") << shown;  // the name is not written again
    }
}

TEST(LineRenderer, AKeyAnEditorShowedIsNotWrittenAgain) {
    Lines l(true);
    at(l.s, 5, 1, "END (Y/N)? ");
    EXPECT_EQ(l.wait(), "END (Y/N)? ");
    // Told before the key reaches the screen, the renderer counts the "y" as written and its line
    // as ended, so no newline comes before "BYE".
    l.r.keyShown(l.s, Key::character('y'), true);  // sent with its line end
    l.s.write("y");
    l.s.lineEnd();
    l.s.write("BYE");
    EXPECT_EQ(l.point(), "BYE\n");
}

TEST(LineRenderer, ScrolledRowsAreNotWrittenAgain) {
    Lines l;
    for (int row = 1; row <= 24; ++row) at(l.s, row, 1, "row " + std::to_string(row));
    // The result is dropped; the call only makes the renderer take the 24 rows as written.
    l.point();
    l.s.lineEnd();
    l.s.write("new row");
    l.s.lineEnd();
    EXPECT_EQ(l.point(), "new row\n");
    // Two line ends at row 24 scrolled twice, so the third row is now the first.
    EXPECT_EQ(l.s.rowText(1).substr(0, 5), "row 3");
}

TEST(LineRenderer, TextThatRanOnPastTheRowsEndIsOneLine) {
    Lines l;
    const std::string longText = "start " + std::string(90, 'y') + " end";
    at(l.s, 2, 1, longText);
    l.s.lineEnd();
    l.s.write(std::string(80, 'z'));  // a full row, then a row of its own
    l.s.lineEnd();
    l.s.write("after");
    // The 100 characters of longText fill row 2 and 20 columns of row 3 and come out joined. The
    // 80 z's end exactly at the edge and are closed by a line end, so "after" must not be joined
    // to them.
    EXPECT_EQ(l.point(), longText + "\n" + std::string(80, 'z') + "\nafter\n");
    // A prompt too: after what is shown of its first row, on one line.
    at(l.s, 10, 60, "SHOWN");
    EXPECT_EQ(l.point(), "SHOWN\n");
    // These 28 characters start in column 65: 16 fit in row 10 and 12 go to row 11.
    l.s.write(" AND A PROMPT THAT RUNS ON? ");
    EXPECT_EQ(l.wait(), "AND A PROMPT THAT RUNS ON? ");
}

TEST(LineRenderer, AFortyColumnScreenAndTheLocalesCharacterSet) {
    struct Case {
        const char* codeset;
        std::string out;
    } cases[] = {
        {"UTF-8", "Caf\u00E9 \u25C4\u2518\n"},
        {"ISO-8859-1", "Caf\xE9 <+\n"},
    };
    for (const Case& c : cases) {
        Lines l(false, plat::GlyphEncoder(c.codeset));
        l.s.setWidth(40);
        at(l.s, 2, 2, std::string(1, TopLeft) + std::string(36, Horizontal) + TopRight);
        // Two blanks, 7 characters and 27 blanks make the 36 columns between the sides, so the
        // right side stands under its corner in column 39.
        at(l.s, 3, 2, std::string(1, Vertical) + "  Caf\x82 \x11\xD9" + std::string(27, ' ') + Vertical);
        at(l.s, 4, 2, std::string(1, BottomLeft) + std::string(36, Horizontal) + BottomRight);
        const std::string out = l.point();
        EXPECT_EQ(out, c.out) << c.codeset;
        for (char b : out) {
            const auto u = static_cast<unsigned char>(b);
            EXPECT_TRUE(u == '\n' || u >= 0x20) << c.codeset;
            // In a single-byte set 0x80 to 0x9F are control codes. UTF-8 uses these values inside
            // its sequences, as in E2 97 84 for the arrow, so it is exempt.
            EXPECT_FALSE(u >= 0x80 && u <= 0x9F && std::string_view(c.codeset) != "UTF-8") << c.codeset;
        }
    }
}

// A screen cleared and drawn again with a change: the rows the output held
// before the clear, on whatever row they come again, are not written again;
// a changed row is, and so is the prompt of a wait. Drawn again unchanged, it
// is shown anew. Only the screen just before the clear counts.
TEST(LineRenderer, RowsOfTheScreenBeforeAClearAreNotWrittenAgain) {
    struct Case {
        const char* what;
        void (*before)(TextScreen&);
        void (*again)(TextScreen&);
        std::string written;
        void (*between)(TextScreen&) = nullptr;  // a screen shown in between
    } cases[] = {
        {"a line more pushes the question down",
         [](TextScreen& s) {
             at(s, 3, 1, "WHAT IS THE ANSWER?");
             at(s, 8, 1, "\"Capital of France?\"");
             at(s, 11, 1, "? ");
         },
         [](TextScreen& s) {
             s.clear();
             at(s, 3, 1, "WHAT IS THE ANSWER?");
             at(s, 6, 1, "SECOND TRY.");
             at(s, 9, 1, "\"Capital of France?\"");
             at(s, 12, 1, "? ");
         },
         "\nSECOND TRY.\n? "},
        {"a changed line is written",
         [](TextScreen& s) {
             at(s, 3, 1, "QUESTION # 1");
             at(s, 5, 1, "? ");
         },
         [](TextScreen& s) {
             s.clear();
             at(s, 3, 1, "QUESTION # 2");
             at(s, 5, 1, "? ");
         },
         "\nQUESTION # 2\n? "},
        {"the prompt comes again although it is the same",
         [](TextScreen& s) {
             at(s, 3, 1, "HEADING");
             at(s, 5, 1, "PRESS A KEY ");
         },
         [](TextScreen& s) {
             s.clear();
             at(s, 3, 1, "HEADING");
             at(s, 4, 1, "A NOTE");
             at(s, 5, 1, "PRESS A KEY ");
         },
         "\nA NOTE\nPRESS A KEY "},
        {"drawn again unchanged, it is shown anew",
         [](TextScreen& s) {
             at(s, 3, 1, "HEADING");
             at(s, 5, 1, "? ");
         },
         [](TextScreen& s) {
             s.clear();
             at(s, 3, 1, "HEADING");
             at(s, 5, 1, "? ");
         },
         "\nHEADING\n? "},
        {"a screen two clears back counts for nothing",
         [](TextScreen& s) {
             at(s, 3, 1, "HEADING");
             at(s, 5, 1, "? ");
         },
         [](TextScreen& s) {
             s.clear();
             at(s, 3, 1, "HEADING");
             at(s, 4, 1, "A NOTE");
             at(s, 5, 1, "? ");
         },
         "\nHEADING\nA NOTE\n? ",
         [](TextScreen& s) {
             s.clear();
             at(s, 3, 1, "ANOTHER SCREEN");
             at(s, 5, 1, "KEY? ");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Lines l;
        c.before(l.s);
        l.wait();
        // An empty answer ends the prompt's line. Its output is dropped, so the expected text
        // starts with the one empty line that the clear brings.
        l.typed("");
        if (c.between != nullptr) {
            c.between(l.s);
            l.wait();
            l.typed("");
        }
        c.again(l.s);
        EXPECT_EQ(l.wait(), c.written);
    }
}
