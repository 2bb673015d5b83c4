#pragma once
// The screen model: what the program shows, cell by cell, with the cursor.
// Everything the program draws goes here first; tests read it directly. It
// never talks to a terminal: the renderer turns it into terminal output.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

// A cell of the text screen: a code page 437 character and its foreground
// colour 0-15 (the background is always black).
struct Cell {
    std::uint8_t ch = ' ';
    std::uint8_t fg = 7;
    friend bool operator==(const Cell&, const Cell&) = default;
};

// The 25-row colour text screen of 40 or 80 columns. Rows and columns count
// from 1. Rows 1-24 scroll; row 25 is a footer row reached only by locating.
class TextScreen {
public:
    static constexpr int Rows = 25;
    static constexpr int MaxCols = 80;

    explicit TextScreen(int width = 80);

    int width() const { return width_; }
    void setWidth(int width);  // 40 or 80; clears the screen

    void setColour(int fg) { colour_ = static_cast<std::uint8_t>(fg & 15); }
    int colour() const { return colour_; }

    void clear();                      // blank screen, cursor at 1,1
    void locate(int row, int col);     // next text starts there
    void setCursorVisible(bool v) {
        if (v != cursorVisible_) ++revision_;
        cursorVisible_ = v;
    }
    bool cursorVisible() const { return cursorVisible_; }
    int cursorRow() const { return row_; }
    int cursorCol() const { return col_; }
    bool cursorParked() const { return parked_; }

    void put(std::uint8_t ch);            // one character at the cursor, moving right
    void write(std::string_view cp437);   // put() for each byte
    void lineEnd();                       // to the start of the next line
    void unput();                         // take back the character before the cursor

    const Cell& cell(int row, int col) const { return cells_[index(row, col)]; }
    // The MaxCols cells of a row, for comparing whole rows at once.
    const Cell* rowCells(int row) const { return &cells_[index(row, 1)]; }
    std::string rowText(int row) const;   // the row's characters, cp437
    // The row starts with text that ran on past the end of the row above.
    bool continuesAbove(int row) const { return continues_[static_cast<std::size_t>(row - 1)]; }

    // Changes on every visible change, so a renderer can tell when to draw.
    std::uint64_t revision() const { return revision_; }
    // Changes whenever the row's cells change; no two rows nor two screens
    // ever share a value unless their cells are the same, so a renderer that
    // drew a row at one value need not look at it again while it holds.
    std::uint64_t rowRevision(int row) const { return rowRevisions_[static_cast<std::size_t>(row - 1)]; }
    // How many times rows 1-24 have moved up one row, so a renderer can scroll
    // the terminal instead of drawing the rows again.
    std::uint64_t scrolls() const { return scrolls_; }
    // How many times the screen has been cleared, so a renderer can tell a
    // new screen from changes to the one it showed.
    std::uint64_t clears() const { return clears_; }

private:
    static int index(int row, int col) { return (row - 1) * MaxCols + (col - 1); }
    void scrollUp();
    void newLine();
    void rowsChanged(int first, int last);

    std::array<Cell, Rows * MaxCols> cells_{};
    std::array<bool, Rows> continues_{};
    std::array<std::uint64_t, Rows> rowRevisions_{};
    int width_ = 80;
    int row_ = 1, col_ = 1;
    bool parked_ = false;  // a character was written in the last column
    bool cursorVisible_ = true;
    std::uint8_t colour_ = 7;
    std::uint64_t revision_ = 0;
    std::uint64_t scrolls_ = 0;
    std::uint64_t clears_ = 0;
};

}  // namespace plat
