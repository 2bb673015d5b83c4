// The cursor's moves in a frame: the shortest way the terminal has from
// where the cursor stands to a cell, and where text leaves it.
#include "frame_writer.h"

namespace plat::detail {

namespace {

// Bounds on the cheap cursor moves worth trying: repeated one-step moves and
// rewritten text stop once they are longer than this (no absolute move of a
// terminal in use takes more).
constexpr std::size_t MaxStepBytes = 8;

// A one-step control n times, if that stays short.
std::string steps(const std::string& one, int n) {
    if (one.empty() || one.size() * static_cast<std::size_t>(n) > MaxStepBytes) return {};
    std::string s;
    repeat(s, one, n);
    return s;
}

}  // namespace

// Unchanged cells of the row from column `from` up to col, written again, if
// the current colour suits them.
std::string FrameWriter::gapText(int row, int from, int col) const {
    if (from == 0 || from >= col || s_.sgrFg == Shown::SgrUnknown) return {};
    // Only from the start of a cell: after a width change the cursor may
    // stand in the right half of a 40-column cell.
    if ((from - 1) % cellCols_ != 0) return {};
    std::string text;
    for (int tc = from; tc < col; tc += cellCols_) {
        const Drawn& d = s_.cells[(row - 1) * Cols + (tc - 1) / cellCols_];
        if (d.left == 0 || d.fg == Drawn::OwnBackground || (d.fg != NoColour && d.fg != s_.sgrFg)) return {};
        if (!encoder_.appendWithoutSwitch(text, d.left, s_.g0)) return {};
        if (cellCols_ == 2 && !encoder_.appendWithoutSwitch(text, d.right, s_.g0)) return {};
        if (text.size() > MaxStepBytes) return {};
    }
    return text;
}

// The shortest move from row `from` to row, the column kept; false where
// the terminal has none (an empty move where the rows are the same).
bool FrameWriter::verticalText(int from, int row, std::string& out) const {
    out.clear();
    if (from == row) return true;
    const vt::Terminal::Fixed& f = t_.fixed();
    const int down = row - from;
    for (std::string s : {down > 0 ? steps(f.lf, down) : steps(f.cuu1, -down), down > 0 ? t_.cud(down) : t_.cuu(-down),
                          t_.vpa(row)})
        if (!s.empty() && (out.empty() || s.size() < out.size())) out = std::move(s);
    return !out.empty();
}

// The shortest move along the row from column `from` to col.
bool FrameWriter::alongText(int row, int from, int col, std::string& out) const {
    out.clear();
    if (from == col) return true;
    const vt::Terminal::Fixed& f = t_.fixed();
    const int n = col - from;
    for (std::string s : {n > 0 ? steps(f.cuf1, n) : steps(f.bs, -n), n > 0 ? t_.cuf(n) : t_.cub(-n), t_.hpa(col),
                          gapText(row, from, col)})
        if (!s.empty() && (out.empty() || s.size() < out.size())) out = std::move(s);
    return !out.empty();
}

// The shortest way the terminal has from the cursor to (row, col): an
// absolute move, or one down or up and one along the row, from the cursor's
// column or from the first after a return.
std::string FrameWriter::moveText(int row, int col) const {
    if (row == s_.curRow && col == s_.curCol) return {};
    const vt::Terminal::Fixed& f = t_.fixed();
    // Absolute position: always possible.
    std::string best = t_.cup(row, col);
    auto consider = [&best](std::string s) {
        if (!s.empty() && s.size() < best.size()) best = std::move(s);
    };
    if (row == 1 && col == 1) consider(f.home);
    if (s_.curRow == 0) return best;
    std::string down, along;
    if (!verticalText(s_.curRow, row, down)) return best;
    if (s_.curCol != 0 && alongText(row, s_.curCol, col, along)) consider(down + along);
    if (!f.cr.empty() && s_.curCol != 1 && alongText(row, 1, col, along)) consider(f.cr + down + along);
    return best;
}

void FrameWriter::moveTo(int row, int col) {
    const std::string move = moveText(row, col);
    if (!move.empty()) s_.wrapRow = 0;  // every move ends a waiting wrap
    out_ += move;
    s_.curRow = row;
    s_.curCol = col;
}

void FrameWriter::moveToWrite(int row, int tcol) {
    // A waiting wrap takes the glyph to the start of the row below.
    if (s_.wrapRow != 0 && row == s_.wrapRow + 1 && tcol == 1) {
        s_.curRow = row;
        s_.curCol = 1;
        return;
    }
    moveTo(row, tcol);
}

void FrameWriter::placeCursor() {
    const int row = screen_.cursorRow(), col = (screen_.cursorCol() - 1) * cellCols_ + 1;
    // After a waiting wrap the cursor shows in the last column of its row.
    if (s_.wrapRow == row && s_.curRow == row && col == Cols) return;
    moveTo(row, col);
}

// What moving n columns right to col costs at least.
std::size_t FrameWriter::forwardCost(int n, int col) const {
    std::size_t best = t_.cup(1, col).size();
    for (const std::string& s : {steps(t_.fixed().cuf1, n), t_.cuf(n), t_.hpa(col)})
        if (!s.empty()) best = std::min(best, s.size());
    return best;
}

// Where the cursor is after text that ended in column `end`.
void FrameWriter::afterText(int end) {
    s_.wrapRow = 0;
    if (end < Cols || termCols_ > Cols) {
        // A wider terminal neither wraps nor stops at column 80.
        s_.curCol = end + 1;
    } else if (!t_.wrapsAlways()) {
        s_.curCol = Cols;  // autowrap off: the cursor stays in the last column
    } else if (!t_.wrapWaits()) {
        // Wrapped at once, as the entry says, or waiting at the margin, as
        // most terminals do whatever their entry says: not known.
        s_.curRow = s_.curCol = 0;
    } else {
        // At the margin, the wrap waiting: only a return or an absolute move
        // is sure, or a glyph at the start of the next row.
        s_.wrapRow = s_.curRow < Rows ? s_.curRow : 0;
        s_.curCol = 0;
    }
}

}  // namespace plat::detail
