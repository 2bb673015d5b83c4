// A frame's moves over the whole screen: erase everything, scroll rows 1-24,
// the changed rows in their order (row by row or colour by colour), the pen
// that colours them, and what cells look like on the terminal.
#include "frame_writer.h"

#include <algorithm>

#include "text/cp437.h"

namespace plat::detail {

namespace {

// The colour a cell can show on this terminal: every colour alike without
// colours, bright as the plain colour with 8 colours and no bold.
std::uint8_t shownColour(const vt::Terminal& t, std::uint8_t fg) {
    if (t.colours() == 0) return 7;
    if (t.colours() < 16 && t.fixed().bold.empty()) return fg & 7;
    return fg;
}

}  // namespace

Drawn blankDrawn(int cellCols) { return Drawn{U' ', cellCols == 2 ? U' ' : 0, NoColour}; }

Drawn erasedDrawn(const vt::Terminal& t, int cellCols) {
    Drawn d = blankDrawn(cellCols);
    if (!erasesBlack(t)) d.fg = Drawn::OwnBackground;
    return d;
}

Drawn wanted(const vt::Terminal& t, const Cell& c, int cellCols) {
    if (blankCode(c.ch)) return blankDrawn(cellCols);
    Drawn d{cp437ToUnicode(c.ch), cellCols == 2 ? rightHalfGlyph(c.ch) : 0, shownColour(t, c.fg)};
    if (d.left == U' ' && (d.right == 0 || d.right == U' ')) return blankDrawn(cellCols);
    return d;
}

bool sameRow(const Shown& s, const TextScreen& screen, int row) {
    const Cell* m = screen.rowCells(row);
    if (s.rowDrawn[row - 1] && s.modelRevision[row - 1] == screen.rowRevision(row)) return true;
    return s.rowDrawn[row - 1] &&
           std::equal(m, m + screen.width(), s.model.begin() + (row - 1) * Cols, looksSame);
}

void repeat(std::string& out, const std::string& s, int n) {
    for (int i = 0; i < n; ++i) out += s;
}

void FrameWriter::eraseAll() {
    const vt::Terminal::Fixed& f = t_.fixed();
    if (f.clear.empty() && f.ed.empty()) {
        s_.cells.fill(Drawn{});
        s_.rowDrawn.fill(false);
        s_.valid = true;
        return;
    }
    blackBackground();
    std::string below;
    if (!f.ed.empty()) below = moveText(1, 1) + f.ed;
    if (f.ed.empty() || (!f.clear.empty() && f.clear.size() <= below.size())) {
        out_ += f.clear;
    } else {
        out_ += below;
    }
    s_.curRow = s_.curCol = 1;
    s_.wrapRow = 0;
    s_.cells.fill(erasedDrawn(t_, cellCols_));
    s_.rowDrawn.fill(false);
    s_.valid = true;
}

void FrameWriter::scrollInRegion(const RowShift& shift, bool firstColumn) {
    const vt::Terminal::Fixed& f = t_.fixed();
    const bool whole = wholeTerminal(shift, termRows_);
    blackBackground();
    if (!whole) {
        out_ += t_.csr(shift.top, shift.bottom);
        s_.curRow = s_.curCol = s_.wrapRow = 0;  // where csr leaves the cursor is not defined
    }
    // The scroll controls act at the region's edge, in any column: without
    // a region the cursor keeps its own, and the scroll keeps it too.
    const int n = shift.n, k = n > 0 ? n : -n;
    const int col = whole && !firstColumn && s_.curCol >= 1 && s_.curCol <= Cols ? s_.curCol : 1;
    moveTo(n > 0 ? shift.bottom : shift.top, col);
    const std::string& one = n > 0 ? f.ind : f.ri;
    const std::string many = n > 0 ? t_.indn(k) : t_.rin(k);
    if (many.empty() || (!one.empty() && one.size() * static_cast<std::size_t>(k) <= many.size())) {
        repeat(out_, one, k);
    } else {
        out_ += many;
    }
    if (!whole) {
        out_ += t_.csr(1, termRows_);
        s_.curRow = s_.curCol = 0;
    }
    shifted(shift);
}

void FrameWriter::scrollByLines(const RowShift& shift) {
    blackBackground();
    const int n = shift.n, k = n > 0 ? n : -n;
    const int nearEnd = shift.bottom - k + 1;
    // Down to the terminal's last row, the first edit alone moves the band.
    const bool toEnd = shift.bottom == Rows && termRows_ == Rows;
    if (n > 0 || !toEnd) editLines(n > 0 ? shift.top : nearEnd, k, t_.dl(k), t_.fixed().dl1);
    if (n < 0 || !toEnd) editLines(n > 0 ? nearEnd : shift.top, k, t_.il(k), t_.fixed().il1);
    shifted(shift);
}

void FrameWriter::drawChangedRows(bool byColour, bool cursorRowLast) {
    int lastInkRow = 0;
    std::vector<int> rows;
    for (int row = 1; row <= Rows; ++row) {
        const Cell* m = screen_.rowCells(row);
        if (std::any_of(m, m + width_, [](const Cell& c) { return !blankCode(c.ch); })) lastInkRow = row;
        if (!sameRow(s_, screen_, row)) rows.push_back(row);
    }
    if (cursorRowLast) {
        const auto at = std::find(rows.begin(), rows.end(), screen_.cursorRow());
        if (at != rows.end()) std::rotate(at, at + 1, rows.end());
    }
    if (byColour) {
        const std::vector<std::uint8_t> order = colourOrder(rows);
        for (std::size_t i = 0; i < order.size(); ++i)
            for (int row : rows) drawRow(row, row >= lastInkRow, order[i], i == 0);
    }
    for (int row : rows) {
        if (!byColour) drawRow(row, row >= lastInkRow, AnyColour, true);
        const Cell* m = screen_.rowCells(row);
        std::copy(m, m + width_, s_.model.begin() + (row - 1) * Cols);
        s_.rowDrawn[row - 1] = true;
        s_.modelRevision[row - 1] = screen_.rowRevision(row);
    }
    s_.width = width_;
}

// The colours of the cells to write in these rows, the one in force first,
// then as they come; at least one.
std::vector<std::uint8_t> FrameWriter::colourOrder(const std::vector<int>& rows) const {
    std::vector<std::uint8_t> order;
    for (int row : rows) {
        for (int col = 1; col <= width_; ++col) {
            const Drawn d = wanted(t_, screen_.cell(row, col), cellCols_);
            if (d.fg == NoColour || shown(row, col) == d) continue;
            if (std::find(order.begin(), order.end(), d.fg) == order.end()) order.push_back(d.fg);
        }
    }
    const auto inForce = std::find(order.begin(), order.end(), s_.sgrFg);
    if (inForce != order.end()) std::rotate(order.begin(), inForce, inForce + 1);
    // The colour the next typed text takes goes last, so that the pen is
    // left in it, unless it is the one in force.
    if (screen_.cursorVisible() && order.size() >= 2) {
        const auto typed = std::find(order.begin() + 1, order.end(), typingColour());
        if (typed != order.end()) std::rotate(typed, typed + 1, order.end());
    }
    if (order.empty()) order.push_back(NoColour);
    return order;
}

std::uint8_t FrameWriter::typingColour() const {
    return wanted(t_, Cell{'x', static_cast<std::uint8_t>(screen_.colour())}, cellCols_).fg;
}

void FrameWriter::penForTyping() {
    if (screen_.cursorVisible()) setColour(typingColour());
}

bool FrameWriter::cursorRowBeforeOthers() const {
    if (!screen_.cursorVisible()) return false;
    for (int row = screen_.cursorRow() + 1; row <= Rows; ++row)
        if (!sameRow(s_, screen_, row)) return !sameRow(s_, screen_, screen_.cursorRow());
    return false;
}

bool FrameWriter::manyColours() const {
    std::vector<int> rows;
    for (int row = 1; row <= Rows; ++row)
        if (!sameRow(s_, screen_, row)) rows.push_back(row);
    return colourOrder(rows).size() >= 2;
}

void FrameWriter::shifted(const RowShift& shift) {
    shiftRows(s_.cells, shift, Cols, erasedDrawn(t_, cellCols_));
    shiftRows(s_.model, shift, Cols, Cell{});
    const std::array<bool, Rows> drawn = s_.rowDrawn;
    for (int r = shift.top; r <= shift.bottom; ++r) {
        const int from = r + shift.n;
        s_.rowDrawn[r - 1] = from >= shift.top && from <= shift.bottom && drawn[from - 1];
        s_.modelRevision[r - 1] = 0;
    }
}

// k lines deleted (or inserted) at row: the one control with its count, or
// the one-line control k times, whichever is shorter.
void FrameWriter::editLines(int row, int k, const std::string& many, const std::string& one) {
    moveTo(row, 1);
    if (many.empty() || one.size() * static_cast<std::size_t>(k) < many.size())
        repeat(out_, one, k);
    else
        out_ += many;
    s_.curCol = 0;  // some terminals keep the column, some go to the first
}

// Attributes off and a black background.
void FrameWriter::resetPen() {
    out_ += t_.fixed().sgr0;
    if (t_.colours() > 0) out_ += t_.setab(0);
    s_.sgrFg = Shown::SgrBlank;
    encoder_.attributesReset(s_.g0);
}

// Erases and blanks take the current background: make sure it is black.
void FrameWriter::blackBackground() {
    if (s_.sgrFg == Shown::SgrUnknown) resetPen();
}

void FrameWriter::setColour(std::uint8_t fg) {
    blackBackground();
    if (fg == NoColour || s_.sgrFg == fg) return;
    const int colours = t_.colours();
    if (colours >= 16) {
        out_ += t_.setaf(ansiColour(fg));
    } else if (colours > 0) {
        // Bright colours as bold, which only sgr0 ends.
        const bool wasBold = s_.sgrFg >= 8, bold = fg >= 8;
        if (wasBold && !bold) resetPen();
        if (bold && !wasBold) out_ += t_.fixed().bold;
        if (s_.sgrFg < 0 || (s_.sgrFg & 7) != (fg & 7)) out_ += t_.setaf(ansiColour(fg & 7));
    }
    s_.sgrFg = fg;
}

}  // namespace plat::detail
