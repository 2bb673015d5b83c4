#pragma once
// One candidate frame of the renderer: the output that brings a copy of what
// the terminal shows to the screen model. Its parts, each in a file of its
// own: the cells and what they look like (here), the cursor's moves
// (cursor_moves.cpp), the whole frame's moves: erase all, scroll, the rows
// in their order (frame_writer.cpp), and one row's text and erases
// (row_writer.cpp).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "term/charset.h"
#include "term/renderer.h"
#include "term/screen.h"
#include "term/vt.h"
#include "row_shift.h"

namespace plat::detail {

inline constexpr int Rows = Shown::Rows, Cols = Shown::Cols;
inline constexpr int ScrollRows = Rows - 1;  // row 25 stays put
inline constexpr std::uint8_t NoColour = Drawn::NoColour;
inline constexpr int AnyColour = -1;

inline bool blankCode(std::uint8_t ch) { return ch == ' ' || ch == 0 || ch == 255; }

// Two model cells that show the same: a blank's colour does not show.
inline bool looksSame(const Cell& a, const Cell& b) { return blankCode(a.ch) ? blankCode(b.ch) : a == b; }

// Erases leave black only where the terminal erases in the background set,
// or where it has no colours to show a difference with.
inline bool erasesBlack(const vt::Terminal& t) { return t.bce() || t.colours() == 0; }

Drawn blankDrawn(int cellCols);
// What an erase (or a scroll) leaves in a cell.
Drawn erasedDrawn(const vt::Terminal& t, int cellCols);
// What a model cell should look like on this terminal.
Drawn wanted(const vt::Terminal& t, const Cell& c, int cellCols);
// The terminal row was drawn from the model row as it is now.
bool sameRow(const Shown& s, const TextScreen& screen, int row);

void repeat(std::string& out, const std::string& s, int n);

class FrameWriter {
public:
    FrameWriter(const vt::Terminal& terminal, const TextScreen& screen, Shown& s, const GlyphEncoder& encoder,
                std::string& out, int termRows, int termCols)
        : t_(terminal), screen_(screen), s_(s), encoder_(encoder), out_(out), width_(screen.width()),
          cellCols_(Cols / width_), termRows_(termRows), termCols_(termCols) {}

    // Everything blank: the cheaper of clear and an erase below home; with
    // neither, nothing on the terminal is known.
    void eraseAll();
    // The band of rows shifted inside a scroll region over it, the region
    // set back to the whole terminal after. Without a region (the whole
    // terminal) in the cursor's column, or with `firstColumn` in the first.
    void scrollInRegion(const RowShift& shift, bool firstColumn = false);
    // The same by lines deleted and inserted at the band's edges, so that
    // the rows below it end where they were.
    void scrollByLines(const RowShift& shift);
    // The rows whose model changed, drawn row by row, or with `byColour` one
    // colour at a time (blanks and erases with the first), which takes a
    // change of colour per colour instead of one per run of it; with
    // `cursorRowLast` the cursor's row after the others, so that the cursor
    // is left near its place.
    void drawChangedRows(bool byColour, bool cursorRowLast);
    // Whether drawing the cursor's row last can differ: it changed, and so
    // did a row below it.
    bool cursorRowBeforeOthers() const;
    // Whether drawing by colour can differ from drawing row by row: two
    // colours or more to write.
    bool manyColours() const;
    void placeCursor();
    // Where the cursor waits for text, the pen in the colour the text will
    // take, so that an echoed key is the key alone.
    void penForTyping();

private:
    Drawn& shown(int row, int col) { return s_.cells[(row - 1) * Cols + (col - 1)]; }
    const Drawn& shown(int row, int col) const { return s_.cells[(row - 1) * Cols + (col - 1)]; }

    // The frame's moves (frame_writer.cpp).
    std::vector<std::uint8_t> colourOrder(const std::vector<int>& rows) const;
    std::uint8_t typingColour() const;
    void shifted(const RowShift& shift);
    void editLines(int row, int k, const std::string& many, const std::string& one);

    // The pen (frame_writer.cpp).
    void resetPen();
    void blackBackground();
    void setColour(std::uint8_t fg);

    // The cursor (cursor_moves.cpp).
    std::string gapText(int row, int from, int col) const;
    bool verticalText(int from, int row, std::string& out) const;
    bool alongText(int row, int from, int col, std::string& out) const;
    std::string moveText(int row, int col) const;
    void moveTo(int row, int col);
    // The move before a glyph, which a waiting wrap may make.
    void moveToWrite(int row, int tcol);
    std::size_t forwardCost(int n, int col) const;
    void afterText(int end);

    // One row (row_writer.cpp).
    void drawRow(int row, bool blankBelow, int only, bool blanks);
    bool eraseToEnd(int row, int col, bool blankBelow, const std::array<Drawn, Cols>& want);
    int eraseStart(int row, int col, const std::array<Drawn, Cols>& want) const;
    int eraseRun(int row, int col, int lastInk, const std::array<Drawn, Cols>& want);
    void writeCell(int row, int col, const Drawn& d);
    bool insertIntoLastColumn(int row, int col, const Drawn& d);
    void markErased(int row, int col, bool below);
    bool inkBelow(int row) const;
    std::string erase(const std::string& control) const { return erasesBlack(t_) ? control : std::string(); }
    bool unwritable(int row, int tcol) const;

    const vt::Terminal& t_;
    const TextScreen& screen_;
    Shown& s_;
    const GlyphEncoder& encoder_;  // the set it works on is in s_
    std::string& out_;
    const int width_, cellCols_, termRows_, termCols_;
};

}  // namespace plat::detail
