#pragma once
// The text of the screen model in the order a reader takes it: frames left
// out, rows top to bottom, and a region that a frame divides into columns
// read column by column. The line renderer writes what it finds here.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "term/screen.h"

namespace plat {

// Cells first..last of one row.
struct CellRun {
    int row, first, last;
};

// A piece of text the reader takes as one line: a row, or rows a text runs
// on into past the row's end; or a paragraph of a column in a frame, whose
// rows are joined by a blank.
struct TextPiece {
    std::vector<CellRun> runs;
    bool paragraph = false;
};

// Blank on the screen: space, NUL and the no-break space.
bool isBlankCell(std::uint8_t ch);

// Which cells belong to frames: box characters joined to a neighbour by a
// line. A box character on its own (the ┘ of "◄┘" for Enter) is text.
class Frames {
public:
    explicit Frames(const TextScreen& screen);
    bool at(int row, int col) const { return frame_[index(row, col)]; }
    // Neither blank nor part of a frame.
    bool isText(const TextScreen& screen, int row, int col) const {
        return !at(row, col) && !isBlankCell(screen.cell(row, col).ch);
    }

private:
    static int index(int row, int col) { return (row - 1) * TextScreen::MaxCols + (col - 1); }
    std::array<bool, TextScreen::Rows * TextScreen::MaxCols> frame_{};
};

struct ScreenText {
    std::vector<TextPiece> pieces;  // in reading order
    // With the cursor as the cut: the cells before it on its row, after the
    // rows above whose text runs on into it. The cells from it on are a piece
    // of their own that joins no neighbour.
    std::optional<TextPiece> prompt;
};

// The pieces of the whole screen; with cutAtCursor, the cursor's row is cut
// at the cursor (past the last column when it is parked there).
ScreenText readingOrder(const TextScreen& screen, const Frames& frames, bool cutAtCursor);

}  // namespace plat
