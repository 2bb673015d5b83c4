// One row of a frame: text where the terminal shows something else, and an
// erase where the rest of the row (or of the screen) is to be blank, or a run
// of blanks inside the row, when that is shorter.
#include <algorithm>

#include "frame_writer.h"

namespace plat::detail {

namespace {

// A colour pass writes the cells of its colour (AnyColour: all), and the
// blanks and erases only where `blanks` says.
bool inPass(const Drawn& d, int only, bool blanks) {
    return d.fg == NoColour ? blanks : only == AnyColour || d.fg == only;
}

}  // namespace

void FrameWriter::drawRow(int row, bool blankBelow, int only, bool blanks) {
    std::array<Drawn, Cols> want;
    int lastInk = 0;
    for (int col = 1; col <= width_; ++col) {
        want[col - 1] = wanted(t_, screen_.cell(row, col), cellCols_);
        if (want[col - 1].fg != NoColour) lastInk = col;
    }
    for (int col = 1; col <= width_; ++col) {
        const Drawn& d = want[col - 1];
        if (shown(row, col) == d || !inPass(d, only, blanks)) continue;
        if (col > lastInk) {
            if (eraseToEnd(row, col, blankBelow, want)) return;
        } else if (d.fg == NoColour) {
            if (const int n = eraseRun(row, col, lastInk, want); n > 0) {
                col += n - 1;
                continue;
            }
        }
        writeCell(row, col, d);
    }
}

// Past the row's last ink: an erase of the screen below when nothing below
// has text and something there shows, else of the row's end when that is
// no longer than the blanks (it leaves the cursor where it starts), or the
// last cell cannot be written.
bool FrameWriter::eraseToEnd(int row, int col, bool blankBelow, const std::array<Drawn, Cols>& want) {
    const std::string ed = erase(t_.fixed().ed), el = erase(t_.fixed().el);
    if (blankBelow && !ed.empty() && inkBelow(row)) {
        const int start = eraseStart(row, col, want);
        moveTo(row, (start - 1) * cellCols_ + 1);
        blackBackground();
        out_ += ed;
        markErased(row, start, true);
        return true;
    }
    int toBlank = 0;
    for (int c = col; c <= width_; ++c) toBlank += shown(row, c) == want[c - 1] ? 0 : 1;
    if (!el.empty() &&
        (toBlank * cellCols_ >= static_cast<int>(el.size()) || unwritable(row, (width_ - 1) * cellCols_ + 1))) {
        const int start = eraseStart(row, col, want);
        moveTo(row, (start - 1) * cellCols_ + 1);
        blackBackground();
        out_ += el;
        markErased(row, start, false);
        return true;
    }
    return false;
}

// Where an erase to the end that must begin by col is cheapest to reach: col,
// or a cell left of it among the blanks already shown before it, from the
// start of them, or where the cursor stands.
int FrameWriter::eraseStart(int row, int col, const std::array<Drawn, Cols>& want) const {
    int first = col;
    while (first > 1 && want[first - 2].fg == NoColour && shown(row, first - 1) == want[first - 2]) --first;
    int best = col;
    std::size_t cost = moveText(row, (col - 1) * cellCols_ + 1).size();
    const int cursorCell = s_.curCol >= 1 && s_.curCol <= Cols ? (s_.curCol - 1) / cellCols_ + 1 : 0;
    for (const int c : {first, cursorCell}) {
        if (c < first || c >= col) continue;
        const std::size_t at = moveText(row, (c - 1) * cellCols_ + 1).size();
        if (at < cost) best = c, cost = at;
    }
    return best;
}

// A run of blanks inside the row erased with ech where that is shorter than
// writing them; the cells it took, 0 for none.
int FrameWriter::eraseRun(int row, int col, int lastInk, const std::array<Drawn, Cols>& want) {
    int n = 0;
    while (col + n <= lastInk && want[col + n - 1].fg == NoColour && !(shown(row, col + n) == want[col + n - 1])) ++n;
    const int cols = n * cellCols_;
    const int tcol = (col - 1) * cellCols_ + 1;
    const std::string ech = erase(t_.ech(cols));
    if (ech.empty() || static_cast<std::size_t>(cols) <= ech.size() + forwardCost(cols, tcol + cols)) return 0;
    moveTo(row, tcol);
    blackBackground();
    out_ += ech;
    for (int c = col; c < col + n; ++c) shown(row, c) = want[c - 1];
    return n;
}

// The cell's glyph in its colour, unless it is the last cell of a terminal
// that would scroll on it.
void FrameWriter::writeCell(int row, int col, const Drawn& d) {
    const int tcol = (col - 1) * cellCols_ + 1;
    const bool last = unwritable(row, tcol);
    if (last && insertIntoLastColumn(row, col, d)) return;
    if (last && cellCols_ == 1) {
        shown(row, col) = d;  // left as it is: the terminal cannot show it
        return;
    }
    moveToWrite(row, tcol);
    setColour(d.fg);
    encoder_.append(out_, d.left, s_.g0);
    if (cellCols_ == 2 && !last) encoder_.append(out_, d.right, s_.g0);
    shown(row, col) = d;
    afterText(tcol + (last ? 0 : cellCols_ - 1));
}

// The last column of a terminal that would scroll on it, reached from the
// column before: its glyph written there, pushed into the last column by a
// blank inserted before it, and the glyph of the column before written
// again. Neither write is in the last column, so nothing wraps; a terminal
// that ignores the insert shows the column before right and the last one as
// it was. False where the column before is not known or there is no insert.
bool FrameWriter::insertIntoLastColumn(int row, int col, const Drawn& d) {
    if (t_.fixed().ich1.empty()) return false;
    Drawn before, lastGlyph;
    if (cellCols_ == 2) {
        before = Drawn{d.left, 0, d.fg};
        lastGlyph = Drawn{d.right, 0, d.fg};
    } else {
        before = shown(row, col - 1);
        lastGlyph = d;
    }
    if (before.left == 0) return false;
    // A blank in the terminal's own background is written as a black one.
    if (before.fg == Drawn::OwnBackground) before = blankDrawn(1);
    const int tcol = Cols - 1;
    moveTo(row, tcol);
    setColour(lastGlyph.fg);
    encoder_.append(out_, lastGlyph.left, s_.g0);
    s_.curCol = Cols;
    moveTo(row, tcol);
    out_ += t_.fixed().ich1;
    setColour(before.fg);
    encoder_.append(out_, before.left, s_.g0);
    s_.curCol = Cols;
    if (cellCols_ == 1) shown(row, col - 1) = before;
    shown(row, col) = d;
    return true;
}

// Blank from (row, col) to the end of the row, and of the rows below when
// `below`; the erase sequence is sent by the caller.
void FrameWriter::markErased(int row, int col, bool below) {
    const Drawn blank = erasedDrawn(t_, cellCols_);
    std::fill(s_.cells.begin() + (row - 1) * Cols + (col - 1), s_.cells.begin() + row * Cols, blank);
    if (!below) return;
    std::fill(s_.cells.begin() + row * Cols, s_.cells.end(), blank);
    std::fill(s_.rowDrawn.begin() + row, s_.rowDrawn.end(), false);
}

bool FrameWriter::inkBelow(int row) const {
    return std::any_of(s_.cells.begin() + row * Cols, s_.cells.end(),
                       [](const Drawn& d) { return d.fg != NoColour || d.left == 0; });
}

// Writing the last cell of the last row scrolls a terminal whose autowrap
// is always on and wraps at once.
bool FrameWriter::unwritable(int row, int tcol) const {
    return row == Rows && tcol + cellCols_ - 1 == Cols && t_.wrapsAlways() && !t_.wrapWaits();
}

}  // namespace plat::detail
