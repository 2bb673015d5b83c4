#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

#include "term/charset.h"
#include "text/cp437.h"
#include "text/utf8.h"
#include "term/renderer.h"
#include "term/screen.h"
#include "term/vt.h"
#include "support/screen_emulator.h"
#include "support/terminal_controls.h"
#include "support/terminals.h"

using plat::Renderer;
using plat::TextScreen;

namespace {

using Emulator = testing_support::ScreenEmulator;

// Every cell of the model as the emulator shows it: glyph, colour, black
// background, and the cursor.
void expectShown(const TextScreen& s, const Emulator& e) { ASSERT_EQ(e.firstDifference(s), ""); }

// A renderer for xterm, as the pseudo-terminal tests run under.
Renderer onXterm() {
    Renderer r;
    r.setTerminal(testing_support::xterm());
    return r;
}

const plat::vt::Terminal& xterm() { return testing_support::xterm(); }

std::string frame(Renderer& r, const TextScreen& s) {
    std::string out;
    r.render(s, out);
    return out;
}

// Every terminal tried, and the plain set.
std::vector<const plat::vt::Terminal*> everyTerminal() {
    static const plat::vt::Terminal plain = plat::vt::Terminal::plain();
    std::vector<const plat::vt::Terminal*> terminals;
    for (std::string_view name : testing_support::TriedTerminals) terminals.push_back(&testing_support::terminalNamed(name));
    terminals.push_back(&plain);
    return terminals;
}

}  // namespace

TEST(Renderer, DosColoursMapToAnsiWithRedAndBlueSwapped) {
    struct Case {
        int dos, ansi;
    } cases[] = {{0, 0}, {1, 4}, {2, 2}, {3, 6}, {4, 1}, {5, 5}, {6, 3}, {7, 7},
                 {8, 8}, {9, 12}, {10, 10}, {11, 14}, {12, 9}, {13, 13}, {14, 11}, {15, 15}};
    for (const Case& c : cases) EXPECT_EQ(plat::ansiColour(c.dos), c.ansi) << c.dos;
}

TEST(Renderer, RandomScreensAndEditsArriveCellForCell) {
    std::mt19937 rng(7);
    for (int width : {80, 40}) {
        TextScreen s(width);
        Renderer r = onXterm();
        Emulator e;
        for (int round = 0; round < 40; ++round) {
            int edits = round == 0 ? 2000 : static_cast<int>(rng() % 60);
            for (int i = 0; i < edits; ++i) {
                s.setColour(static_cast<int>(rng() % 16));
                s.locate(1 + static_cast<int>(rng() % 25), 1 + static_cast<int>(rng() % width));
                s.put(static_cast<std::uint8_t>(rng() % 256));
            }
            s.setCursorVisible(rng() % 2);
            if (round % 7 == 3) s.lineEnd();  // scrolls on row 24
            e.feed(frame(r, s));
            expectShown(s, e);
            if (HasFatalFailure()) return;
        }
    }
}

TEST(Renderer, ControlCodesAreDrawnAsGlyphs) {
    TextScreen s;
    s.setColour(14);
    for (int c = 0; c < 32; ++c) s.put(static_cast<std::uint8_t>(c));
    s.put(127);
    Renderer r = onXterm();
    Emulator e;
    std::string out = frame(r, s);
    for (char c : out) {
        auto b = static_cast<unsigned char>(c);
        if (b < 32) {
            EXPECT_TRUE(b == 27 || b == '\r' || b == '\n' || b == '\b') << int(b);
        }
    }
    e.feed(out);
    expectShown(s, e);
    EXPECT_EQ(e.ch(1, 18), U'◄');
    EXPECT_EQ(e.ch(1, 1), U' ');
}

TEST(Renderer, EchoOfOneKeyInTheCurrentColourIsOneByte) {
    TextScreen s;
    s.setColour(11);
    s.locate(22, 65);
    s.write("? ");
    Renderer r = onXterm();
    Emulator e;
    e.feed(frame(r, s));
    for (char c : std::string("3 apples")) {
        s.put(static_cast<std::uint8_t>(c));
        std::string out = frame(r, s);
        EXPECT_EQ(out, std::string(1, c));
        e.feed(out);
    }
    expectShown(s, e);
    EXPECT_EQ(frame(r, s), "");  // nothing changed, nothing sent
}

TEST(Renderer, FullScreenCostsLittleMoreThanItsText) {
    TextScreen s;
    s.setCursorVisible(false);
    std::size_t textBytes = 0, runs = 0;
    int last = -1;
    for (int row = 1; row <= 25; ++row) {
        for (int col = 1; col <= 80; ++col) {
            int colour = (row % 3 == 0) ? 14 : (row % 3 == 1) ? 15 : 10;
            if (colour != last) ++runs;
            last = colour;
            s.setColour(colour);
            s.locate(row, col);
            std::uint8_t ch = static_cast<std::uint8_t>('A' + (row + col) % 26);
            if (col % 10 == 0) ch = 205;  // some three-byte glyphs
            s.put(ch);
            std::string u;
            plat::appendUtf8(u, plat::cp437ToUnicode(ch));
            textBytes += u.size();
        }
    }
    Renderer r = onXterm();
    Emulator e;
    std::string out = frame(r, s);
    e.feed(out);
    expectShown(s, e);
    const std::size_t sgrBytes = runs * std::string("\x1b[93m").size();
    EXPECT_LE(out.size(), static_cast<std::size_t>(1.3 * static_cast<double>(textBytes + sgrBytes)));
}

TEST(Renderer, SmallTerminalGetsANoticeAndAFullRedrawWhenLargeAgain) {
    struct Case {
        int rows, cols;
        std::vector<std::string> notice;  // the rows it shows, wrapped to the terminal
    } cases[] = {
        {24, 80, {"Please make this terminal at least 80 columns by 25 rows."}},
        {25, 40, {"Please make this terminal at least 80", "columns by 25 rows."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + "x" + std::to_string(c.cols));
        TextScreen s;
        s.setColour(14);
        s.write("MNEMOVAR");
        Renderer r = onXterm();
        Emulator e;
        e.feed(frame(r, s));
        r.setTerminalSize(c.rows, c.cols);
        Emulator small({.rows = c.rows, .cols = c.cols});
        const std::string notice = frame(r, s);
        small.feed(notice);
        for (std::size_t n = 0; n < c.notice.size(); ++n) {
            std::string text;
            for (int col = 1; col <= c.cols; ++col) plat::appendUtf8(text, small.ch(static_cast<int>(n) + 1, col));
            EXPECT_EQ(text.substr(0, text.find_last_not_of(' ') + 1), c.notice[n]);
        }
        EXPECT_EQ(frame(r, s), "");  // the notice is not drawn over and over
        r.setTerminalSize(30, 100);
        e.feed(notice);
        e.feed(frame(r, s));
        expectShown(s, e);
    }
}

namespace {

// What the DEC Special Graphics set draws for its bytes, as libvterm shows
// them (its ≤ and ≥ are the slanted ⩽ ⩾).
char32_t decGlyph(char b) {
    static const std::u32string_view from = U"`afgjklmnqtuvwxyz{}~";
    static const std::u32string_view to = U"◆▒°±┘┐┌└┼─├┤┴┬│⩽⩾π£·";
    return to[from.find(static_cast<char32_t>(b))];
}

// The glyph an 8-bit terminal should show for a code.
char32_t shownOn8Bit(std::uint8_t code, bool latin1) {
    if (code == 0 || code == 255) return U' ';
    const char32_t u = plat::cp437ToUnicode(code);
    if (u < 0x7F && code >= 32) return u;
    if (latin1 && u >= 0xA0 && u <= 0xFF) return u;
    if (auto dec = plat::decSpecialGraphic(code)) return decGlyph(*dec);
    return static_cast<char32_t>(plat::asciiFallback(code));
}

}  // namespace

TEST(Renderer, EightBitTerminalsGetNoC1BytesAndEveryGlyphInTheirSet) {
    struct Case {
        const char* codeset;
        bool latin1;
    } cases[] = {{"ISO-8859-1", true}, {"ANSI_X3.4-1968", false}};
    std::mt19937 rng(11);
    for (const Case& c : cases) {
        for (int width : {80, 40}) {
            SCOPED_TRACE(std::string(c.codeset) + " at " + std::to_string(width));
            TextScreen s(width);
            Renderer r = onXterm();
            r.setEncoder(plat::GlyphEncoder(c.codeset, xterm()));
            Emulator e({.eightBit = true});
            for (int round = 0; round < 30; ++round) {
                const int edits = round == 0 ? 2000 : static_cast<int>(rng() % 60);
                for (int i = 0; i < edits; ++i) {
                    s.locate(1 + static_cast<int>(rng() % 25), 1 + static_cast<int>(rng() % width));
                    s.put(static_cast<std::uint8_t>(rng() % 256));
                }
                if (round % 9 == 4) r.invalidate();
                const std::string out = frame(r, s);
                for (char b : out) {
                    const auto u = static_cast<unsigned char>(b);
                    ASSERT_FALSE(u >= 0x80 && (u <= 0x9F || !c.latin1)) << "byte " << int(u);
                }
                // Each frame leaves G0 as US ASCII.
                const auto dec = out.rfind(xterm().fixed().smacs);
                if (dec != std::string::npos) {
                    ASSERT_NE(out.find(xterm().fixed().rmacs, dec), std::string::npos);
                }
                e.feed(out);
                const int cw = 80 / width;
                for (int row = 1; row <= 25; ++row) {
                    for (int col = 1; col <= width; ++col) {
                        const std::uint8_t code = s.cell(row, col).ch;
                        ASSERT_EQ(e.ch(row, (col - 1) * cw + 1), shownOn8Bit(code, c.latin1))
                            << "code " << int(code) << " at " << row << "," << col;
                    }
                }
            }
        }
    }
}

namespace {

// The model's text as rows, for the tests that draw whole screens.
void writeRows(TextScreen& s, int first, int last, int colour, const std::string& stem) {
    s.setColour(colour);
    for (int r = first; r <= last; ++r) {
        s.locate(r, 1);
        s.write(stem + std::to_string(r));
    }
}

// Draws s on a terminal with a white background of its own, makes the change
// and returns the frame that follows, once the terminal shows the model again.
std::string frameAfter(TextScreen& s, void (*change)(TextScreen&),
                       const plat::vt::Terminal& terminal = testing_support::xterm()) {
    Renderer r;
    r.setTerminal(terminal);
    Emulator e({.whiteBackground = true, .terminal = &terminal});
    e.feed(frame(r, s));
    change(s);
    const std::string out = frame(r, s);
    e.feed(out);
    expectShown(s, e);
    return out;
}

std::size_t count(const std::string& haystack, std::string_view needle) {
    std::size_t n = 0;
    for (auto at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++n;
    return n;
}

}  // namespace

// Erases, scrolls and width changes, on a terminal whose own background is
// white: every cell must still come out black.
TEST(Renderer, ErasedAndScrolledCellsAreBlackOnAWhiteTerminal) {
    std::mt19937 rng(11);
    TextScreen s;
    Renderer r = onXterm();
    Emulator e({.whiteBackground = true});
    for (int round = 0; round < 120; ++round) {
        switch (rng() % 6) {
            case 0: s.clear(); break;
            case 1: s.setWidth(round % 4 == 1 ? 40 : 80); break;
            case 2:  // a line written at the bottom scrolls rows 1-24
                s.locate(24, 1 + static_cast<int>(rng() % s.width()));
                for (int n = static_cast<int>(rng() % 3); n >= 0; --n) s.lineEnd();
                break;
            case 3: {  // blanks over text: a shorter row, a hole in a row
                s.locate(1 + static_cast<int>(rng() % 25), 1 + static_cast<int>(rng() % s.width()));
                s.write(std::string(rng() % 30, ' '));
                break;
            }
            default: break;
        }
        for (int i = static_cast<int>(rng() % 40); i > 0; --i) {
            s.setColour(1 + static_cast<int>(rng() % 15));
            s.locate(1 + static_cast<int>(rng() % 25), 1 + static_cast<int>(rng() % s.width()));
            s.write(std::string(1 + rng() % 12, static_cast<char>('A' + rng() % 26)));
        }
        s.setCursorVisible(rng() % 2);
        e.feed(frame(r, s));
        expectShown(s, e);
        if (HasFatalFailure()) return;
    }
}

TEST(Renderer, AfterTheSetUpsEraseTheFirstFrameSendsOnlyText) {
    TextScreen s;
    s.setCursorVisible(false);
    s.setColour(14);
    s.locate(10, 30);
    s.write("MNEMOVAR");
    s.locate(20, 5);
    s.write("MENU");
    Renderer r = onXterm();
    r.screenErased();
    Emulator e({.whiteBackground = true});
    const std::string out = frame(r, s);
    e.feed(out);
    expectShown(s, e);
    EXPECT_EQ(out.find(' '), std::string::npos) << out;
    EXPECT_EQ(out.find("\x1b[2J"), std::string::npos) << out;
    EXPECT_LE(out.size(), std::string("\x1b[0;40;93m\x1b[10;30HMNEMOVAR\x1b[20;5HMENU\x1b[?25l").size());
}

TEST(Renderer, BlankedTextIsErasedNotOverwritten) {
    struct Case {
        const char* what;
        void (*change)(TextScreen&);
        std::string erase;  // the control the frame should use
        std::size_t most;        // bytes at most
    } cases[] = {
        {"a cleared screen with one line", [](TextScreen& s) {
             s.clear();
             s.write("HELLO");
         }, xterm().fixed().ed, 16},
        {"a row cut short", [](TextScreen& s) {
             s.locate(5, 11);
             s.write(std::string(70, ' '));
         }, xterm().fixed().el, 12},
        {"the rows below a line", [](TextScreen& s) {
             for (int r = 6; r <= 25; ++r) {
                 s.locate(r, 1);
                 s.write(std::string(80, ' '));
             }
         }, xterm().fixed().ed, 12},
        {"a hole inside a row", [](TextScreen& s) {
             s.locate(7, 5);
             s.write(std::string(40, ' '));
         }, "\x1b[40X", 20},
    };
    for (const Case& c : cases) {
        TextScreen s;
        s.setCursorVisible(false);
        writeRows(s, 1, 25, 14, std::string(70, '#') + "row");
        const std::string out = frameAfter(s, c.change);
        EXPECT_NE(out.find(c.erase), std::string::npos) << c.what << ": " << out;
        EXPECT_LE(out.size(), c.most) << c.what << ": " << out;
    }
}

// Rows 1-24 with "line N" on row N + shift, and a footer on row 25.
void linesShifted(TextScreen& s, int shift) {
    s.clear();
    s.setCursorVisible(false);
    s.setColour(14);
    for (int r = 1; r <= 24; ++r) {
        if (r + shift < 1) continue;
        s.locate(r, 1);
        s.write("line " + std::to_string(r + shift));
    }
    s.setColour(10);
    s.locate(25, 5);
    s.write("footer");
}

// Each way the terminal has of moving rows: the cheapest of them on xterm,
// the scroll region alone, lines deleted and inserted alone, ind and ri one
// row at a time (the Linux console has no indn or rin).
TEST(Renderer, ScrolledRowsAreMovedOnTheTerminalNotDrawnAgain) {
    struct Change {
        const char* what;
        void (*change)(TextScreen&);
        int rows;  // up; down for < 0
    } changes[] = {
        {"a line end on row 24", [](TextScreen& s) {
             s.setColour(14);
             s.locate(24, 1);
             s.lineEnd();
             s.write("new");
         }, 1},
        {"three line ends on row 24", [](TextScreen& s) {
             s.setColour(14);
             s.locate(24, 1);
             for (int i = 0; i < 3; ++i) s.lineEnd();
             s.write("new");
         }, 3},
        {"the screen drawn again one row lower", [](TextScreen& s) { linesShifted(s, -1); }, -1},
    };
    const plat::vt::Terminal& x = xterm();
    const plat::vt::Terminal region = x.without({"il", "dl", "il1", "dl1"});
    const plat::vt::Terminal lines = x.without({"csr"});
    const plat::vt::Terminal linux = testing_support::terminalNamed("linux").without({"il", "dl", "il1", "dl1"});
    struct Way {
        const char* what;
        const plat::vt::Terminal& terminal;
        bool inRegion;
    } ways[] = {{"region", region, true}, {"lines", lines, false}, {"linux", linux, true}};
    for (const Change& c : changes) {
        {
            TextScreen s;
            linesShifted(s, 0);
            const std::string out = frameAfter(s, c.change);
            EXPECT_LE(out.size(), 30u) << c.what << ": " << out;
        }
        for (const Way& w : ways) {
            SCOPED_TRACE(std::string(c.what) + " on " + w.what);
            TextScreen s;
            linesShifted(s, 0);
            const std::string out = frameAfter(s, c.change, w.terminal);
            const int k = c.rows > 0 ? c.rows : -c.rows;
            if (w.inRegion) {
                EXPECT_EQ(count(out, w.terminal.csr(1, 24)), 1u) << out;
                EXPECT_EQ(count(out, w.terminal.csr(1, 25)), 1u) << out;
            } else {
                const plat::vt::Terminal::Fixed& f = w.terminal.fixed();
                const std::string many = c.rows > 0 ? w.terminal.dl(k) : w.terminal.il(k);
                std::string ones;
                for (int i = 0; i < k; ++i) ones += c.rows > 0 ? f.dl1 : f.il1;
                EXPECT_TRUE(out.find(many) != std::string::npos || out.find(ones) != std::string::npos) << out;
            }
            EXPECT_LE(out.size(), 40u) << out;
        }
    }
}

// Every terminal tried and the plain set, each through a filter that drops
// what its entry lacks and erases in its own white background where it has
// no bce: random screens, scrolls, width changes and lost contents arrive
// cell for cell, in the controls of the entry alone.
TEST(Renderer, RandomScreensArriveOnEveryTerminalInItsOwnControls) {
    std::mt19937 rng(5);
    for (const plat::vt::Terminal* t : everyTerminal()) {
        SCOPED_TRACE(t->name().empty() ? "plain set" : t->name());
        TextScreen s;
        Renderer r;
        r.setTerminal(*t);
        testing_support::ControlFilter filter(*t);
        Emulator e({.whiteBackground = true, .terminal = t});
        for (int round = 0; round < 60; ++round) {
            switch (rng() % 8) {
                case 0: s.clear(); break;
                case 1: s.setWidth(rng() % 3 == 0 ? 40 : 80); break;
                case 2:
                    s.locate(24, 1);
                    for (int n = static_cast<int>(rng() % 4); n >= 0; --n) s.lineEnd();
                    break;
                case 3: r.invalidate(); break;
                default: break;
            }
            for (int i = static_cast<int>(rng() % 50); i > 0; --i) {
                s.setColour(static_cast<int>(rng() % 16));
                s.locate(1 + static_cast<int>(rng() % 25), 1 + static_cast<int>(rng() % s.width()));
                s.write(std::string(1 + rng() % 10, static_cast<char>(rng() % 3 == 0 ? ' ' : 'A' + rng() % 26)));
            }
            s.setCursorVisible(rng() % 2);
            e.feed(filter.pass(frame(r, s)));
            ASSERT_EQ(filter.dropped(), std::vector<std::string>{});
            expectShown(s, e);
            if (HasFatalFailure()) return;
        }
    }
}

// A frame of borders in one colour and text in another, as the menu is: the
// colours are changed a few times, not twice a row.
TEST(Renderer, ColoursAreChangedAFewTimesNotOncePerRun) {
    TextScreen s;
    s.setCursorVisible(false);
    for (int row = 1; row <= 20; ++row) {
        s.setColour(12);
        s.locate(row, 1);
        s.write("#");
        s.locate(row, 80);
        s.write("#");
        s.setColour(10);
        s.locate(row, 10);
        s.write("text of row " + std::to_string(row));
    }
    Renderer r = onXterm();
    r.screenErased();
    Emulator e;
    const std::string out = frame(r, s);
    e.feed(out);
    expectShown(s, e);
    EXPECT_LE(count(out, "\x1b[9"), 3u) << out;
}

// The last cell of the last row: written where autowrap is off (rmam) or
// waits at the margin (xenl); where writing it would scroll the screen (the
// plain set: autowrap on, no xenl) it is written in the column before and
// pushed into the last by an inserted blank, so that it is black even where
// erases leave the terminal's own background. A terminal that ignores the
// insert (the filter drops it) keeps the column before right and the screen
// where it was; a terminal without an insert leaves the last cell alone.
TEST(Renderer, TheLastCellIsPaintedWithoutScrolling) {
    const plat::vt::Terminal plain = plat::vt::Terminal::plain();
    const plat::vt::Terminal noInsert = plain.without({"ich1"});
    struct Case {
        const char* what;
        const plat::vt::Terminal& terminal;  // what the renderer draws in
        const plat::vt::Terminal& honoured;  // what the terminal acts on
        int width;
        bool painted;  // the last cell shows its glyph on black
    } cases[] = {
        {"xterm", xterm(), xterm(), 80, true},
        {"screen", testing_support::terminalNamed("screen"), testing_support::terminalNamed("screen"), 80, true},
        {"plain set", plain, plain, 80, true},
        {"plain set", plain, plain, 40, true},
        {"plain set, insert ignored", plain, noInsert, 80, false},
        {"plain set, insert ignored", plain, noInsert, 40, false},
        {"no insert", noInsert, noInsert, 80, false},
        {"no insert", noInsert, noInsert, 40, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(c.width));
        TextScreen s(c.width);
        s.setCursorVisible(false);
        s.setColour(10);
        s.write("TOP");
        s.setColour(14);
        s.locate(25, c.width - 1);
        s.write("YZ");
        Renderer r;
        r.setTerminal(c.terminal);
        testing_support::ControlFilter filter(c.honoured);
        Emulator e({.whiteBackground = true, .terminal = &c.honoured});
        e.feed(filter.pass(frame(r, s)));
        EXPECT_EQ(e.ch(1, 1), U'T');  // nothing scrolled
        const int beforeLast = c.width == 80 ? 79 : 77;
        EXPECT_EQ(e.ch(25, beforeLast), U'Y');
        EXPECT_TRUE(e.bgIsBlack(25, beforeLast));
        if (c.width == 40) {
            EXPECT_EQ(e.ch(25, 79), U'Z');
            EXPECT_TRUE(e.bgIsBlack(25, 79));
        }
        EXPECT_EQ(e.bgIsBlack(25, 80), c.painted);
        if (c.painted && c.width == 80) {
            EXPECT_EQ(e.ch(25, 80), U'Z');
        }
        EXPECT_EQ(frame(r, s), "");  // and not painted again
    }
}

// A line inserted inside rows 1-24 pushes a band of rows down (rows 7-16 one
// row lower, rows 17-24 where they were): the band is moved on the terminal,
// in a scroll region over it or by a line deleted below it and one inserted
// above, and only the new line is written; where the entry has neither, what
// changed is drawn again.
TEST(Renderer, ABandOfRowsIsMovedWhereTheEntryCanMoveIt) {
    const std::string inserted = "INSERTED";
    auto band = [](TextScreen& s, bool pushed) {
        s.clear();
        s.setCursorVisible(false);
        s.setColour(14);
        for (int r = 1; r <= 24; ++r) {
            const int line = pushed && r >= 7 && r <= 16 ? r - 1 : r;
            if (pushed && r == 7) continue;
            s.locate(r, 1);
            s.write("line " + std::to_string(line) + " of the band and some text to move");
        }
    };
    for (const plat::vt::Terminal* t : everyTerminal()) {
        SCOPED_TRACE(t->name().empty() ? "plain set" : t->name());
        const plat::vt::Terminal::Fixed& f = t->fixed();
        // What moving the band costs in the entry's own controls.
        std::size_t move = std::string::npos;
        if (!t->csr(7, 16).empty() && !(f.ri.empty() && t->rin(1).empty()))
            move = t->csr(7, 16).size() + t->cup(7, 1).size() + std::min(f.ri.empty() ? 99 : f.ri.size(), t->rin(1).empty() ? 99 : t->rin(1).size()) + t->csr(1, 25).size();
        if (!(t->dl(1).empty() && f.dl1.empty()) && !(t->il(1).empty() && f.il1.empty())) {
            const auto one = [](const std::string& a, const std::string& b) { return a.empty() ? b.size() : b.empty() ? a.size() : std::min(a.size(), b.size()); };
            move = std::min(move, t->cup(16, 1).size() + one(t->dl(1), f.dl1) + t->cup(7, 1).size() + one(t->il(1), f.il1));
        }
        TextScreen s;
        band(s, false);
        Renderer r;
        r.setTerminal(*t);
        testing_support::ControlFilter filter(*t);
        Emulator e({.whiteBackground = true, .terminal = t});
        e.feed(filter.pass(frame(r, s)));
        band(s, true);
        s.setColour(14);
        s.locate(7, 1);
        s.write(inserted);
        const std::string out = frame(r, s);
        e.feed(filter.pass(out));
        expectShown(s, e);
        if (move == std::string::npos) continue;  // drawn again, as checked above
        // The move, the new line where the move left the cursor (at most an
        // absolute move away) in the colour the first frame left, and where
        // the inserted line is not black, the rest of it in black blanks.
        const std::size_t blanks = t->bce() || t->colours() == 0 ? 0 : 80 - inserted.size();
        EXPECT_LE(out.size(), move + t->cup(7, 1).size() + inserted.size() + blanks)
            << testing_support::printable(out);
    }
}

// A reply typed on a prompt drawn after text in other colours, to the last
// column and on to the next row: each key costs the key alone, where the
// frame before left the pen in the reply's colour and the cursor where the
// terminal's wrap puts it; only where the wrap does not wait (the plain set)
// the cursor is put back in the last column, where the model's stands. In
// 40 columns the cursor stands at the start of the last cell.
TEST(Renderer, KeysTypedToTheLastColumnAndPastItCostTheKeyAlone) {
    for (const int width : {80, 40}) {
        for (const plat::vt::Terminal* t : everyTerminal()) {
            SCOPED_TRACE((t->name().empty() ? std::string("plain set") : t->name()) + " at " + std::to_string(width));
            const plat::vt::Terminal::Fixed& f = t->fixed();
            TextScreen s(width);
            writeRows(s, 1, 10, 10, "row ");
            s.setColour(12);
            s.locate(11, 1);
            s.write(std::string(width, '='));
            s.setColour(11);
            s.locate(12, 1);
            s.write("? ");
            Renderer r;
            r.setTerminal(*t);
            testing_support::ControlFilter filter(*t);
            Emulator e({.whiteBackground = true, .terminal = t});
            e.feed(filter.pass(frame(r, s)));
            const bool wrapsAtOnce = t->wrapsAlways() && !t->wrapWaits();
            const std::size_t toNextRow = std::min(f.cr.size() + f.lf.size(), t->cup(13, 1).size());
            for (int col = 3; col <= width + 2; ++col) {
                s.put('o');
                const std::string out = frame(r, s);
                e.feed(filter.pass(out));
                expectShown(s, e);
                if (HasFatalFailure()) return;
                if (width == 40) continue;
                std::size_t most = 1;
                if (col == 80 && wrapsAtOnce) most = 1 + t->cup(12, 80).size();
                if (col == 81 && !(t->wrapsAlways() && t->wrapWaits())) most = 1 + toNextRow;
                EXPECT_LE(out.size(), most) << "column " << col << ": " << testing_support::printable(out);
            }
        }
    }
}

// Rows 1-24 scrolled up a row while row 25 is blank: on a terminal of 25 rows
// the whole terminal scrolls, from its last row, with no region set; on a
// taller one the rows still move (in a region, or by lines).
TEST(Renderer, AScrollOverABlankLastRowNeedsNoRegionOnATerminalOfTwentyFiveRows) {
    for (const int termRows : {25, 30}) {
        for (const plat::vt::Terminal* t : everyTerminal()) {
            if (t->fixed().ind.empty() || t->csr(1, 24).empty()) continue;
            SCOPED_TRACE((t->name().empty() ? std::string("plain set") : t->name()) + " in " + std::to_string(termRows) + " rows");
            TextScreen s;
            s.setCursorVisible(false);
            writeRows(s, 1, 24, 14, "line ");
            Renderer r;
            r.setTerminal(*t);
            r.setTerminalSize(termRows, 80);
            testing_support::ControlFilter filter(*t);
            Emulator e({.whiteBackground = true, .rows = termRows, .terminal = t});
            e.feed(filter.pass(frame(r, s)));
            s.locate(24, 1);
            s.lineEnd();
            s.write("new");
            const std::string out = frame(r, s);
            e.feed(filter.pass(out));
            for (int row = 1; row <= 24; ++row)
                for (int col = 1; col <= 8; ++col)
                    ASSERT_EQ(e.ch(row, col), plat::cp437ToUnicode(s.cell(row, col).ch)) << row << "," << col;
            if (termRows != 25) continue;  // a scroll from row 25 alone would not have moved the rows
            EXPECT_EQ(out.find(t->csr(1, 25)), std::string::npos) << testing_support::printable(out);
            // Where erases leave the terminal's own background, row 25 comes
            // in so and is written black again.
            const std::size_t blanks = t->bce() || t->colours() == 0 ? 0 : 80;
            EXPECT_LE(out.size(), t->cup(25, 1).size() + t->fixed().ind.size() + t->cup(24, 1).size() + 3 + blanks)
                << testing_support::printable(out);
        }
    }
}

// On a terminal wider than 80 columns a full row leaves the cursor in column
// 81, neither wrapped nor held at the margin: the rows after it, and text
// reached from it, still land where the model has them.
TEST(Renderer, FullRowsOnAWiderTerminalLeaveNoTextOutOfPlace) {
    for (const plat::vt::Terminal* t : everyTerminal()) {
        SCOPED_TRACE(t->name().empty() ? "plain set" : t->name());
        TextScreen s;
        s.setCursorVisible(false);
        s.setColour(10);
        for (int r = 1; r <= 24; ++r) {
            s.locate(r, 1);
            s.write(std::string(80, static_cast<char>('A' + r % 26)));
        }
        Renderer r;
        r.setTerminal(*t);
        r.setTerminalSize(30, 100);
        testing_support::ControlFilter filter(*t);
        Emulator e({.whiteBackground = true, .rows = 30, .cols = 100, .terminal = t});
        e.feed(filter.pass(frame(r, s)));
        expectShown(s, e);
        // A change left of the end of a full row, reached from column 81.
        s.locate(5, 70);
        s.write("changed");
        s.locate(6, 1);
        s.write("x");
        e.feed(filter.pass(frame(r, s)));
        expectShown(s, e);
    }
}

namespace {

// The cheaper of the entry's two forms of a control, the one with a count
// and the one-step one n times; npos where it has neither.
std::size_t cheaper(const std::string& many, const std::string& one, int n) {
    std::size_t best = std::string::npos;
    if (!many.empty()) best = many.size();
    if (!one.empty()) best = std::min(best, one.size() * static_cast<std::size_t>(n));
    return best;
}

// Draws `before`, then `after`, on the terminal (its own background white)
// and returns the second frame once the terminal shows it cell for cell.
std::string secondFrame(const plat::vt::Terminal& t, void (*before)(TextScreen&), void (*after)(TextScreen&)) {
    TextScreen s;
    before(s);
    Renderer r;
    r.setTerminal(t);
    testing_support::ControlFilter filter(t);
    Emulator e({.whiteBackground = true, .terminal = &t});
    e.feed(filter.pass(frame(r, s)));
    after(s);
    const std::string out = frame(r, s);
    e.feed(filter.pass(out));
    expectShown(s, e);
    return out;
}

}  // namespace

// A row of text to blank above blank rows, where erases leave the terminal's
// own background: the blank row below is moved up onto it (a line deleted),
// not 70 blanks written; the line that comes in at the bottom takes the new
// text. Where erases leave black, an erase of the row does as well.
TEST(Renderer, ARowToBlankTakesTheBlankRowBelowItWhereErasesAreNotBlack) {
    for (const plat::vt::Terminal* t : everyTerminal()) {
        const std::size_t dl = cheaper(t->dl(1), t->fixed().dl1, 1);
        const bool black = t->bce() || t->colours() == 0;
        if (dl == std::string::npos && !black) continue;
        SCOPED_TRACE(t->name().empty() ? "plain set" : t->name());
        const std::string out = secondFrame(
            *t,
            [](TextScreen& s) {
                s.setCursorVisible(false);
                s.setColour(14);
                s.locate(3, 1);
                s.write(std::string(70, 'A'));
            },
            [](TextScreen& s) {
                s.locate(3, 1);
                s.write(std::string(70, ' '));
                s.locate(25, 1);
                s.write(std::string(79, 'D'));
            });
        if (HasFatalFailure()) return;
        // The line comes in in the terminal's own background: its last cell
        // is written black.
        std::size_t blank = dl == std::string::npos ? dl : dl + (black ? 0 : 1);
        if (black && !t->fixed().el.empty()) blank = std::min(blank, t->fixed().el.size());
        EXPECT_LE(out.size(), t->cup(3, 1).size() + blank + t->cup(25, 1).size() + 79) << testing_support::printable(out);
    }
}

// Rows 2-24 to blank between rows 1 and 25 that stay, where erases leave
// black: one scroll in a region (of 22 or 23 rows) brings all but one row in
// blank and that one is mended by an erase or a few glyphs, where 23 erases
// of a row each, or an erase of everything and the two rows drawn again,
// would cost more.
TEST(Renderer, ManyRowsToBlankAreScrolledOutInOneRegion) {
    for (const plat::vt::Terminal* t : everyTerminal()) {
        const plat::vt::Terminal::Fixed& f = t->fixed();
        const std::size_t scroll = std::max(std::min(cheaper(t->rin(22), f.ri, 22), cheaper(t->indn(22), f.ind, 22)),
                                            std::min(cheaper(t->rin(23), f.ri, 23), cheaper(t->indn(23), f.ind, 23)));
        if (!(t->bce() || t->colours() == 0) || t->csr(2, 24).empty() || f.el.empty() || scroll == std::string::npos)
            continue;
        SCOPED_TRACE(t->name().empty() ? "plain set" : t->name());
        const std::string out = secondFrame(
            *t,
            [](TextScreen& s) {
                s.setCursorVisible(false);
                writeRows(s, 1, 25, 14, std::string(60, '-') + " row ");
            },
            [](TextScreen& s) {
                for (int r = 2; r <= 24; ++r) {
                    s.locate(r, 1);
                    s.write(std::string(70, ' '));
                }
            });
        if (HasFatalFailure()) return;
        // A cursor that cannot be hidden is put back where the model has it.
        const std::size_t cursor = f.civis.empty() ? t->cup(24, 71).size() : 0;
        EXPECT_LE(out.size(), t->csr(2, 24).size() + t->csr(1, 25).size() + t->cup(2, 1).size() + scroll +
                                  t->cup(24, 1).size() + f.el.size() + cursor)
            << testing_support::printable(out);
    }
}

// A scroll of the whole terminal from a cursor two rows above its bottom:
// the cursor goes down in its own column, the scroll keeps it there, and the
// text written after it at the cursor's old column is reached by going up,
// with no return to the first column and no absolute move.
TEST(Renderer, AWholeTerminalScrollIsMadeInTheCursorsColumn) {
    for (const plat::vt::Terminal* t : everyTerminal()) {
        const plat::vt::Terminal::Fixed& f = t->fixed();
        if (!(t->bce() || t->colours() == 0) || f.ind.empty() || f.lf.empty()) continue;
        SCOPED_TRACE(t->name().empty() ? "plain set" : t->name());
        const std::string out = secondFrame(
            *t,
            [](TextScreen& s) {
                writeRows(s, 1, 22, 14, "row ");
                s.locate(23, 1);
                s.write("xx");
            },
            [](TextScreen& s) {
                s.locate(24, 1);
                s.lineEnd();  // rows 1-24 up a row
                s.locate(23, 3);
                s.write("NOTE");
                s.setCursorVisible(false);
            });
        if (HasFatalFailure()) return;
        const std::size_t up = std::min(cheaper(t->cuu(2), f.cuu1, 2), t->cup(23, 3).size());
        EXPECT_LE(out.size(), 2 * f.lf.size() + f.ind.size() + up + 4 + f.civis.size())
            << testing_support::printable(out);
    }
}

namespace {

// The drill asking a question: the heading, the question's number, the
// question, the reply, and on a miss its note and a key to press; on a retry a
// line under the number pushes the question and the rest a row down.
void drillScreen(TextScreen& s, const char* retry, const char* reply, const char* note) {
    s.clear();
    s.setColour(14);
    const int down = retry != nullptr ? 1 : 0;
    s.locate(3, 1);
    s.write("WHAT IS THE EXACT ANSWER (YOU WILL HAVE 3 TRIES).");
    s.locate(6, 1);
    s.write("THIS IS QUESTION # 1 :");
    if (retry != nullptr) {
        s.locate(7, 1);
        s.write(retry);
    }
    s.locate(9 + down, 1);
    s.write("\"Who painted the Mona Lisa?\"");
    s.setColour(15);
    s.locate(25, 7);
    s.write("ENTER THE LETTER 'E' TO END AND GO BACK TO THE MAIN MENU PROGRAM.");
    if (note != nullptr) {
        s.setColour(14);
        s.locate(15 + down, 1);
        s.write(note);
        s.setColour(10);
        s.locate(24, 25);
        s.write("< PRESS ANY KEY TO CONTINUE >");
    }
    s.setColour(14);
    s.locate(12 + down, 1);
    s.write("? ");
    s.write(reply);
    s.setCursorVisible(note == nullptr);
}

constexpr const char* SecondTry = "AND THIS IS YOUR 2ND TRY FOR IT.";
constexpr const char* ThirdTry = "AND THIS IS YOUR 3RD AND FINAL TRY.";

// The menu: a double frame over rows 1-23 with lines across rows 6 and 21, and
// its prompt on row 22 waiting at column 67.
void menu(TextScreen& s) {
    s.clear();
    s.setColour(12);
    auto across = [&s](int row, std::uint8_t left, std::uint8_t right) {
        s.locate(row, 1);
        s.put(left);
        for (int c = 2; c < 80; ++c) s.put(205);
        s.put(right);
    };
    across(1, 201, 187);
    for (int r = 2; r <= 22; ++r) {
        s.locate(r, 1);
        s.put(186);
        s.locate(r, 80);
        s.put(186);
    }
    across(6, 204, 185);
    across(21, 204, 185);
    across(23, 200, 188);
    s.locate(1, 36);
    s.write("MNEMOVAR");
    writeRows(s, 2, 4, 10, "       You can enter your own questions and answers, row ");
    for (int r = 2; r <= 4; ++r) {
        s.locate(r, 80);
        s.put(186);
    }
    s.setColour(11);
    s.locate(22, 9);
    s.write("WHAT NUMBER DO YOU WISH TO RUN (Then press <ENTER > )?");
    s.locate(22, 67);
    s.setCursorVisible(true);
}

// The menu with a choice typed past the end of the prompt's row, into the
// row below.
void menuTypedPast(TextScreen& s) {
    menu(s);
    for (int i = 0; i < 16; ++i) s.put('x');
}

// The note on the choice below it: the menu scrolls up a row.
void menuNote(TextScreen& s) {
    s.locate(24, 1);
    s.lineEnd();
    s.setColour(15);
    s.locate(23, 3);
    s.write("YOU MUST ENTER A NUMBER FROM 1 TO 7...OR ENTER `Q' TO QUIT.");
    s.setCursorVisible(false);
}

// The UTF-8 of a model row's cells from..to.
std::size_t rowBytes(const TextScreen& s, int row, int from, int to) {
    std::string u;
    for (int c = from; c <= to; ++c) plat::appendUtf8(u, plat::cp437ToUnicode(s.cell(row, c).ch));
    return u.size();
}

}  // namespace

// The drill's retries and the menu again after a note, each on the terminal
// where its frame was furthest over what the entry needs: each erase and text
// is reached by a move of one leg or two (down or up, then along the row, from
// a return too), an erase to the row's end begins among the blanks before the
// change where they are cheaper to reach, and a scroll of the whole terminal
// is made from the first column where the text after it begins there.
TEST(Renderer, RetriesAndTheMenuAfterANoteTakeTheEntrysCheapestMoves) {
    struct Case {
        const char* what;
        const char* term;
        std::vector<void (*)(TextScreen&)> frames;
        std::size_t (*allowed)(const plat::vt::Terminal&);
    };
    const Case cases[] = {
        {"second try, a line inserted above the question", "vt100",
         {[](TextScreen& s) { drillScreen(s, nullptr, "picasso", "NO, NOT QUITE. THAT WAS YOUR # 1 TRY.  TRY AGAIN."); },
          [](TextScreen& s) { drillScreen(s, SecondTry, "", nullptr); }},
         [](const plat::vt::Terminal& t) -> std::size_t {
             const auto& f = t.fixed();
             // Rows 7-24 down a row in a region, the region set back, the new
             // line; the note's row erased from a return and 9 rows down; the
             // reply's row from 3 rows up, past the "?".
             return t.csr(7, 24).size() + t.cup(7, 1).size() + f.ri.size() + t.csr(1, 25).size() + t.cup(7, 1).size() +
                    std::strlen(SecondTry) + f.cr.size() + t.cud(9).size() + f.el.size() + t.cuu(3).size() + 1 +
                    f.el.size() + 1;
         }},
        {"third try, the note and the key to press erased", "rxvt-unicode-256color",
         {[](TextScreen& s) { drillScreen(s, SecondTry, "wrong", "NO, NOT QUITE. THAT WAS YOUR # 2 TRY.  TRY AGAIN."); },
          [](TextScreen& s) { drillScreen(s, ThirdTry, "", nullptr); }},
         [](const plat::vt::Terminal& t) -> std::size_t {
             const auto& f = t.fixed();
             // The words that differ; the note's row from a return and 9 rows
             // down; the key's row from its first column, 8 rows down; the
             // reply's row from 11 rows up, past the "?".
             return t.cup(7, 18).size() + t.setaf(plat::ansiColour(14)).size() + std::strlen("3RD AND FINAL TRY.") +
                    f.cr.size() + t.cud(9).size() + f.el.size() + t.cud(8).size() + f.el.size() + t.cuu(11).size() +
                    1 + f.el.size() + 1 + f.cnorm.size();
         }},
        {"the menu again after the note below it", "rxvt-unicode-256color",
         {menuTypedPast, menuNote, menu},
         [](const plat::vt::Terminal& t) -> std::size_t {
             const auto& f = t.fixed();
             TextScreen s;
             menu(s);
             // Home and the whole terminal down a row; the top row; the typed
             // choice erased to the row's end and the frame's last cell; the
             // frame's corner and line where the choice went on; the note
             // erased; the prompt's colour at the prompt.
             return f.home.size() + f.ri.size() + t.setaf(plat::ansiColour(12)).size() + rowBytes(s, 1, 1, 80) +
                    t.cup(22, 67).size() + t.ech(13).size() + t.cuf(13).size() + rowBytes(s, 22, 80, 80) + f.cr.size() +
                    f.lf.size() + rowBytes(s, 23, 1, 2) + f.lf.size() + f.el.size() + t.cup(22, 67).size() +
                    t.setaf(plat::ansiColour(11)).size() + f.cnorm.size();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " on " + c.term);
        const plat::vt::Terminal& t = testing_support::terminalNamed(c.term);
        TextScreen s;
        Renderer r;
        r.setTerminal(t);
        testing_support::ControlFilter filter(t);
        Emulator e({.whiteBackground = true, .terminal = &t});
        std::string out;
        for (auto change : c.frames) {
            change(s);
            out = frame(r, s);
            e.feed(filter.pass(out));
            expectShown(s, e);
            if (HasFatalFailure()) return;
        }
        EXPECT_LE(out.size(), c.allowed(t)) << testing_support::printable(out);
    }
}
