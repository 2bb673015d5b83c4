// Draws the screen model on a real terminal: compares each changed row with
// what the terminal shows and sends only the difference, with the cheapest
// cursor moves, erases for blanks and a scroll where the model scrolled, each
// only where the terminal's description has the control for it.
// It owns no terminal state beyond what it has drawn, and never reads keys.
#include "term/renderer.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "text/cp437.h"
#include "term/too_small_notice.h"
#include "term/vt.h"

namespace plat {

using detail::Drawn;
using detail::Shown;

namespace {

constexpr int Rows = Shown::Rows, Cols = Shown::Cols;
constexpr int ScrollRows = Rows - 1;  // row 25 stays put
constexpr std::uint8_t NoColour = Drawn::NoColour;
constexpr int AnyColour = -1;

// Bounds on the cheap cursor moves worth trying: repeated one-step moves and
// rewritten text stop once they are longer than this (no absolute move of a
// terminal in use takes more).
constexpr std::size_t MaxStepBytes = 8;

bool blankCode(std::uint8_t ch) { return ch == ' ' || ch == 0 || ch == 255; }

// Two model cells that show the same: a blank's colour does not show.
bool looksSame(const Cell& a, const Cell& b) { return blankCode(a.ch) ? blankCode(b.ch) : a == b; }

Drawn blankDrawn(int cellCols) { return Drawn{U' ', cellCols == 2 ? U' ' : 0, NoColour}; }

// Erases leave black only where the terminal erases in the background set,
// or where it has no colours to show a difference with.
bool erasesBlack(const vt::Terminal& t) { return t.bce() || t.colours() == 0; }

// What an erase (or a scroll) leaves in a cell.
Drawn erasedDrawn(const vt::Terminal& t, int cellCols) {
    Drawn d = blankDrawn(cellCols);
    if (!erasesBlack(t)) d.fg = Drawn::OwnBackground;
    return d;
}

// The colour a cell can show on this terminal: every colour alike without
// colours, bright as the plain colour with 8 colours and no bold.
std::uint8_t shownColour(const vt::Terminal& t, std::uint8_t fg) {
    if (t.colours() == 0) return 7;
    if (t.colours() < 16 && t.fixed().bold.empty()) return fg & 7;
    return fg;
}

Drawn wanted(const vt::Terminal& t, const Cell& c, int cellCols) {
    if (blankCode(c.ch)) return blankDrawn(cellCols);
    Drawn d{cp437ToUnicode(c.ch), cellCols == 2 ? rightHalfGlyph(c.ch) : 0, shownColour(t, c.fg)};
    if (d.left == U' ' && (d.right == 0 || d.right == U' ')) return blankDrawn(cellCols);
    return d;
}

// Rows 1-24 scrolled by n: the rows that come in are blank, not drawn from
// the model.
void scrolledRowsDrawn(Shown& s, int n) {
    std::array<bool, Rows> drawn = s.rowDrawn;
    for (int r = 0; r < ScrollRows; ++r) {
        const int from = r + n;
        s.rowDrawn[r] = from >= 0 && from < ScrollRows && drawn[from];
    }
}

// Whether the terminal can move rows 1-24 by n rows (up; down for n < 0):
// inside a scroll region, or by deleting and inserting lines.
bool canScrollInRegion(const vt::Terminal& t, int n) {
    if (t.csr(1, ScrollRows).empty()) return false;
    return n > 0 ? !(t.indn(n).empty() && t.fixed().ind.empty()) : !(t.rin(-n).empty() && t.fixed().ri.empty());
}
bool canScrollByLines(const vt::Terminal& t, int n) {
    const int k = n > 0 ? n : -n;
    return !(t.dl(k).empty() && t.fixed().dl1.empty()) && !(t.il(k).empty() && t.fixed().il1.empty());
}

// What the terminal shows, in the cells of another width: a 40-column cell
// is two terminal columns, each a cell of 80; two of those make a cell of 40
// where they are one glyph's colour (or one of them a blank), else the cell
// is not known. The rows are compared cell by cell again.
void changeWidth(Shown& s, int from, int to) {
    const std::array<Drawn, Rows * Cols> was = s.cells;
    for (int r = 0; r < Rows; ++r) {
        for (int c = 0; c < to; ++c) {
            Drawn& d = s.cells[r * Cols + c];
            if (from == 40) {
                const Drawn& w = was[r * Cols + c / 2];
                const char32_t glyph = c % 2 == 0 ? w.left : w.right;
                // A space shows as a blank, whatever colour it was written in.
                const std::uint8_t fg = glyph == U' ' && w.fg != Drawn::OwnBackground ? NoColour : w.fg;
                d = w.left == 0 ? Drawn{} : Drawn{glyph, 0, fg};
            } else {
                const Drawn& a = was[r * Cols + 2 * c];
                const Drawn& b = was[r * Cols + 2 * c + 1];
                const bool aBlank = a.fg >= Drawn::OwnBackground, bBlank = b.fg >= Drawn::OwnBackground;
                if (a.left == 0 || b.left == 0 || (aBlank && bBlank && a.fg != b.fg)) {
                    d = Drawn{};
                } else if (aBlank && bBlank) {
                    d = Drawn{U' ', U' ', a.fg};
                } else if (bBlank && b.fg == NoColour) {
                    d = Drawn{a.left, U' ', a.fg};
                } else if (!aBlank && !bBlank && a.fg == b.fg) {
                    d = Drawn{a.left, b.left, a.fg};
                } else {
                    d = Drawn{};
                }
            }
        }
    }
    s.rowDrawn.fill(false);
}

void repeat(std::string& out, const std::string& s, int n) {
    for (int i = 0; i < n; ++i) out += s;
}

// Rows 1-24 of a row-major table moved up n rows (down for n < 0), `fill`
// coming in.
template <class T>
void shiftRows(std::array<T, Rows * Cols>& a, int n, const T& fill) {
    std::array<T, Rows * Cols> was = a;
    for (int r = 0; r < ScrollRows; ++r) {
        const int from = r + n;
        for (int c = 0; c < Cols; ++c)
            a[r * Cols + c] = from >= 0 && from < ScrollRows ? was[from * Cols + c] : fill;
    }
}

// The shift of rows 1-24 that would leave the most rows of text in place:
// from the model's scroll count, or (as after a redraw of a scrolled screen)
// found by matching rows. 0 when none helps.
int bestShift(const Shown& s, const TextScreen& screen, std::uint64_t modelScrolls) {
    auto matches = [&](int n) {
        int count = 0;
        for (int r = 1; r <= ScrollRows; ++r) {
            const int from = r + n;
            if (from < 1 || from > ScrollRows || !s.rowDrawn[from - 1]) continue;
            const Cell* m = screen.rowCells(r);
            if (std::all_of(m, m + screen.width(), [](const Cell& c) { return blankCode(c.ch); })) continue;
            count += std::equal(m, m + screen.width(), s.model.begin() + (from - 1) * Cols, looksSame) ? 1 : 0;
        }
        return count;
    };
    int best = 0, most = matches(0);
    if (modelScrolls >= 1 && modelScrolls < static_cast<std::uint64_t>(ScrollRows)) {
        const int n = static_cast<int>(modelScrolls);
        if (matches(n) > most) {
            best = n;
            most = matches(n);
        }
    }
    for (int n = -(ScrollRows - 1); n < ScrollRows; ++n) {
        if (n == 0 || n == best) continue;
        const int m = matches(n);
        if (m > most) {
            best = n;
            most = m;
        }
    }
    return best;
}

bool sameRow(const Shown& s, const TextScreen& screen, int row) {
    const Cell* m = screen.rowCells(row);
    return s.rowDrawn[row - 1] &&
           std::equal(m, m + screen.width(), s.model.begin() + (row - 1) * Cols, looksSame);
}

// One candidate frame: the output that brings a copy of the terminal state
// to the screen.
class FrameWriter {
public:
    FrameWriter(const vt::Terminal& terminal, const TextScreen& screen, Shown& s, const GlyphEncoder& encoder,
                std::string& out, int termRows)
        : t_(terminal), screen_(screen), s_(s), encoder_(encoder), out_(out), width_(screen.width()),
          cellCols_(Cols / width_), termRows_(termRows) {}

    // Everything blank: the cheaper of clear and an erase below home; with
    // neither, nothing on the terminal is known.
    void eraseAll() {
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
        s_.cells.fill(erasedDrawn(t_, cellCols_));
        s_.rowDrawn.fill(false);
        s_.valid = true;
    }

    // Rows 1-24 move up n rows (down for n < 0) inside the scroll region,
    // the region set back to the whole terminal after.
    void scrollInRegion(int n) {
        const vt::Terminal::Fixed& f = t_.fixed();
        blackBackground();
        out_ += t_.csr(1, ScrollRows);
        s_.curRow = s_.curCol = 0;  // where csr leaves the cursor is not defined
        // The scroll controls act at the region's edge.
        const int k = n > 0 ? n : -n;
        moveTo(n > 0 ? ScrollRows : 1, 1);
        const std::string& one = n > 0 ? f.ind : f.ri;
        const std::string many = n > 0 ? t_.indn(k) : t_.rin(k);
        if (many.empty() || (!one.empty() && one.size() * static_cast<std::size_t>(k) <= many.size())) {
            repeat(out_, one, k);
        } else {
            out_ += many;
        }
        out_ += t_.csr(1, termRows_);
        s_.curRow = s_.curCol = 0;
        shifted(n);
    }

    // The same by lines deleted above and inserted below (or the other way
    // round), so that row 25 ends where it was.
    void scrollByLines(int n) {
        blackBackground();
        const int k = n > 0 ? n : -n;
        editLines(n > 0 ? 1 : Rows - k, k, t_.dl(k), t_.fixed().dl1);
        editLines(n > 0 ? Rows - k : 1, k, t_.il(k), t_.fixed().il1);
        shifted(n);
    }

    // The rows whose model changed, drawn row by row, or with `byColour` one
    // colour at a time (blanks and erases with the first), which takes a
    // change of colour per colour instead of one per run of it.
    void drawChangedRows(bool byColour) {
        int lastInkRow = 0;
        std::vector<int> rows;
        for (int row = 1; row <= Rows; ++row) {
            const Cell* m = screen_.rowCells(row);
            if (std::any_of(m, m + width_, [](const Cell& c) { return !blankCode(c.ch); }))
                lastInkRow = row;
            if (!sameRow(s_, screen_, row)) rows.push_back(row);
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
        }
        s_.width = width_;
    }

    // The colours of the cells to write in these rows, the one in force
    // first, then as they come; at least one.
    std::vector<std::uint8_t> colourOrder(const std::vector<int>& rows) const {
        std::vector<std::uint8_t> order;
        for (int row : rows) {
            for (int col = 1; col <= width_; ++col) {
                const Drawn d = wanted(t_, screen_.cell(row, col), cellCols_);
                if (d.fg == NoColour || s_.cells[(row - 1) * Cols + (col - 1)] == d) continue;
                if (std::find(order.begin(), order.end(), d.fg) == order.end()) order.push_back(d.fg);
            }
        }
        const auto inForce = std::find(order.begin(), order.end(), s_.sgrFg);
        if (inForce != order.end()) std::rotate(order.begin(), inForce, inForce + 1);
        if (order.empty()) order.push_back(NoColour);
        return order;
    }

    // Whether drawing by colour can differ from drawing row by row: two
    // colours or more to write.
    bool manyColours() const {
        std::vector<int> rows;
        for (int row = 1; row <= Rows; ++row)
            if (!sameRow(s_, screen_, row)) rows.push_back(row);
        return colourOrder(rows).size() >= 2;
    }

    void placeCursor() {
        moveTo(screen_.cursorRow(), (screen_.cursorCol() - 1) * cellCols_ + 1);
    }

private:
    Drawn& shown(int row, int col) { return s_.cells[(row - 1) * Cols + (col - 1)]; }

    void shifted(int n) {
        shiftRows(s_.cells, n, erasedDrawn(t_, cellCols_));
        shiftRows(s_.model, n, Cell{});
        scrolledRowsDrawn(s_, n);
    }

    // k lines deleted (or inserted) at row: the one control with its count,
    // or the one-line control k times, whichever is shorter.
    void editLines(int row, int k, const std::string& many, const std::string& one) {
        moveTo(row, 1);
        if (many.empty() || one.size() * static_cast<std::size_t>(k) < many.size())
            repeat(out_, one, k);
        else
            out_ += many;
        s_.curCol = 0;  // some terminals keep the column, some go to the first
    }

    // Attributes off and a black background.
    void resetPen() {
        out_ += t_.fixed().sgr0;
        if (t_.colours() > 0) out_ += t_.setab(0);
        s_.sgrFg = Shown::SgrBlank;
        encoder_.attributesReset(s_.g0);
    }

    // Erases and blanks take the current background: make sure it is black.
    void blackBackground() {
        if (s_.sgrFg == Shown::SgrUnknown) resetPen();
    }

    void setColour(std::uint8_t fg) {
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

    // Unchanged cells up to col, written again, if the current colour suits them.
    std::string gapText(int row, int col) const {
        if (s_.curRow != row || s_.curCol == 0 || s_.curCol >= col || s_.sgrFg == Shown::SgrUnknown) return {};
        // Only from the start of a cell: after a width change the cursor may
        // stand in the right half of a 40-column cell.
        if ((s_.curCol - 1) % cellCols_ != 0) return {};
        std::string text;
        for (int tc = s_.curCol; tc < col; tc += cellCols_) {
            const Drawn& d = s_.cells[(row - 1) * Cols + (tc - 1) / cellCols_];
            if (d.left == 0 || d.fg == Drawn::OwnBackground || (d.fg != NoColour && d.fg != s_.sgrFg)) return {};
            if (!encoder_.appendWithoutSwitch(text, d.left, s_.g0)) return {};
            if (cellCols_ == 2 && !encoder_.appendWithoutSwitch(text, d.right, s_.g0)) return {};
            if (text.size() > MaxStepBytes) return {};
        }
        return text;
    }

    // A one-step control n times, if that stays short.
    static std::string steps(const std::string& one, int n) {
        if (one.empty() || one.size() * static_cast<std::size_t>(n) > MaxStepBytes) return {};
        std::string s;
        repeat(s, one, n);
        return s;
    }

    // The shortest way the terminal has from the cursor to (row, col).
    std::string moveText(int row, int col) const {
        if (row == s_.curRow && col == s_.curCol) return {};
        const vt::Terminal::Fixed& f = t_.fixed();
        // Absolute position: always possible.
        std::string best = t_.cup(row, col);
        auto consider = [&best](std::string s) {
            if (!s.empty() && s.size() < best.size()) best = std::move(s);
        };
        if (row == 1 && col == 1) consider(f.home);
        if (s_.curRow != 0) {
            const int down = row - s_.curRow;
            if (col == 1 && down >= 0 && !f.cr.empty()) {
                if (down == 0) consider(f.cr);
                else if (std::string lf = steps(f.lf, down); !lf.empty()) consider(f.cr + lf);
            }
            if (s_.curCol != 0 && down == 0) {
                const int n = col - s_.curCol;
                if (n > 0) {
                    consider(steps(f.cuf1, n));
                    consider(t_.cuf(n));
                } else {
                    consider(steps(f.bs, -n));
                    consider(t_.cub(-n));
                }
                consider(t_.hpa(col));
            }
            if (s_.curCol == col && down != 0) {
                if (down > 0) {
                    consider(steps(f.lf, down));
                    consider(t_.cud(down));
                } else {
                    consider(steps(f.cuu1, -down));
                    consider(t_.cuu(-down));
                }
                consider(t_.vpa(row));
            }
            consider(gapText(row, col));
        }
        return best;
    }

    void moveTo(int row, int col) {
        out_ += moveText(row, col);
        s_.curRow = row;
        s_.curCol = col;
    }

    // Blank from (row, col) to the end of the row, and of the rows below when
    // `below`; the erase sequence is sent by the caller.
    void markErased(int row, int col, bool below) {
        const Drawn blank = erasedDrawn(t_, cellCols_);
        std::fill(s_.cells.begin() + (row - 1) * Cols + (col - 1), s_.cells.begin() + row * Cols, blank);
        if (!below) return;
        std::fill(s_.cells.begin() + row * Cols, s_.cells.end(), blank);
        std::fill(s_.rowDrawn.begin() + row, s_.rowDrawn.end(), false);
    }

    bool inkBelow(int row) const {
        return std::any_of(s_.cells.begin() + row * Cols, s_.cells.end(),
                           [](const Drawn& d) { return d.fg != NoColour || d.left == 0; });
    }

    // An erase control that leaves black; empty where there is none.
    std::string erase(const std::string& control) const { return erasesBlack(t_) ? control : std::string(); }

    // What moving n columns right to col costs at least.
    std::size_t forwardCost(int n, int col) const {
        std::size_t best = t_.cup(1, col).size();
        for (const std::string& s : {steps(t_.fixed().cuf1, n), t_.cuf(n), t_.hpa(col)})
            if (!s.empty()) best = std::min(best, s.size());
        return best;
    }

    // Writing the last cell of the last row scrolls a terminal whose autowrap
    // is always on and wraps at once.
    bool unwritable(int row, int tcol) const {
        return row == Rows && tcol + cellCols_ - 1 == Cols && t_.wrapsAlways() && !t_.wrapWaits();
    }

    // Where the cursor is after text that ended in column `end`.
    void afterText(int end) {
        if (end < Cols) {
            s_.curCol = end + 1;
        } else if (t_.wrapsAlways() && !t_.wrapWaits()) {
            s_.curRow = s_.curCol = 0;  // wrapped to the next row
        } else {
            s_.curCol = 0;  // at the margin: only a return or an absolute move is sure
        }
    }

    // One row, cell by cell: text where it differs, an erase where the rest of
    // the row (or of the screen, when nothing below has text) is to be blank
    // and a run of blanks inside the row when that is shorter.
    // Only the cells of colour `only` (AnyColour: all), and with `blanks` the
    // blanks and erases.
    void drawRow(int row, bool blankBelow, int only, bool blanks) {
        const std::string ed = erase(t_.fixed().ed), el = erase(t_.fixed().el);
        std::array<Drawn, Cols> want;
        int lastInk = 0;
        for (int col = 1; col <= width_; ++col) {
            want[col - 1] = wanted(t_, screen_.cell(row, col), cellCols_);
            if (want[col - 1].fg != NoColour) lastInk = col;
        }
        for (int col = 1; col <= width_; ++col) {
            const Drawn& d = want[col - 1];
            if (shown(row, col) == d) continue;
            if (d.fg == NoColour ? !blanks : (only != AnyColour && d.fg != only)) continue;
            const int tcol = (col - 1) * cellCols_ + 1;
            if (col > lastInk) {
                if (blankBelow && !ed.empty() && inkBelow(row)) {
                    moveTo(row, tcol);
                    blackBackground();
                    out_ += ed;
                    markErased(row, col, true);
                    return;
                }
                int toBlank = 0;
                for (int c = col; c <= width_; ++c) toBlank += shown(row, c) == want[c - 1] ? 0 : 1;
                if (!el.empty() && (toBlank * cellCols_ > static_cast<int>(el.size()) || unwritable(row, (width_ - 1) * cellCols_ + 1))) {
                    moveTo(row, tcol);
                    blackBackground();
                    out_ += el;
                    markErased(row, col, false);
                    return;
                }
            } else if (d.fg == NoColour) {
                int n = 0;
                while (col + n <= lastInk && want[col + n - 1].fg == NoColour &&
                       !(shown(row, col + n) == want[col + n - 1]))
                    ++n;
                const int cols = n * cellCols_;
                const std::string ech = erase(t_.ech(cols));
                if (!ech.empty() && static_cast<std::size_t>(cols) > ech.size() + forwardCost(cols, tcol + cols)) {
                    moveTo(row, tcol);
                    blackBackground();
                    out_ += ech;
                    for (int c = col; c < col + n; ++c) shown(row, c) = want[c - 1];
                    col += n - 1;
                    continue;
                }
            }
            const bool last = unwritable(row, tcol);
            if (last && cellCols_ == 1) {
                shown(row, col) = d;  // left as it is: the terminal cannot show it
                continue;
            }
            moveTo(row, tcol);
            setColour(d.fg);
            encoder_.append(out_, d.left, s_.g0);
            if (cellCols_ == 2 && !last) encoder_.append(out_, d.right, s_.g0);
            shown(row, col) = d;
            afterText(tcol + (last ? 0 : cellCols_ - 1));
        }
    }

    const vt::Terminal& t_;
    const TextScreen& screen_;
    Shown& s_;
    const GlyphEncoder& encoder_;  // the set it works on is in s_
    std::string& out_;
    const int width_, cellCols_, termRows_;
};

}  // namespace

int ansiColour(int dosColour) {
    // DOS colour bits are blue 1, green 2, red 4; ANSI's are red 1, green 2, blue 4.
    const int rgb = ((dosColour & 1) << 2) | (dosColour & 2) | ((dosColour & 4) >> 2);
    return (dosColour & 8) + rgb;
}

void Renderer::setTerminal(const vt::Terminal& terminal) {
    terminal_ = terminal;
    invalidate();
}

void Renderer::invalidate() {
    noticeShown_ = false;  // nor the notice, if it was up
    shown_.valid = false;
    shown_.curRow = shown_.curCol = 0;
    shown_.sgrFg = Shown::SgrUnknown;
    shown_.g0 = G0Set::Unknown;
    shownCursor_ = Cursor::Unknown;
}

void Renderer::screenErased() {
    invalidate();
    shown_.valid = true;
    shown_.width = 0;  // the first frame sets the width; the cells are blank for either
    shown_.cells.fill(erasedDrawn(terminal_, 1));
    shown_.rowDrawn.fill(false);
    shown_.curRow = shown_.curCol = 1;
    shown_.sgrFg = Shown::SgrBlank;
}

void Renderer::setTerminalSize(int rows, int cols) {
    if (noticeShown_ && (rows != termRows_ || cols != termCols_)) invalidate();  // wrapped anew
    termRows_ = rows;
    termCols_ = cols;
}

void Renderer::drawNotice(std::string& out) {
    invalidate();
    out += terminal_.clearAll();
    out += terminal_.fixed().civis;
    encoder_.endFrame(out, shown_.g0);
    out += tooSmallNotice(termRows_, termCols_, terminal_);
    noticeShown_ = true;
}

void Renderer::render(const TextScreen& screen, std::string& out) {
    if (terminalTooSmall()) {
        if (!noticeShown_) drawNotice(out);
        return;
    }
    if (noticeShown_) {
        invalidate();
        noticeShown_ = false;
    }
    const int width = screen.width();
    const int cellCols = TermCols / width;
    if (shown_.valid && shown_.width != width) {
        if (shown_.width == 0) {
            // Erased just now: blank in the new width's terms.
            shown_.cells.fill(erasedDrawn(terminal_, cellCols));
        } else {
            changeWidth(shown_, shown_.width, width);
        }
    }
    const std::uint64_t moved = screen.scrolls() - scrolls_;
    scrolls_ = screen.scrolls();

    // Candidates: the difference as it stands, after a scroll, after an erase
    // of everything, each drawn row by row and colour by colour; the
    // shortest is sent.
    // Each starts from a copy of what the terminal shows, its G0 set included;
    // the encoder's table is shared.
    std::string best;
    Shown bestState;
    bool have = false;
    auto attempt = [&](auto prepare) {
        for (const bool byColour : {false, true}) {
            Shown s = shown_;
            std::string o;
            FrameWriter w(terminal_, screen, s, encoder_, o, termRows_);
            prepare(w);
            if (byColour && !w.manyColours()) return;
            w.drawChangedRows(byColour);
            if (screen.cursorVisible()) w.placeCursor();
            if (!have || o.size() < best.size()) {
                best = std::move(o);
                bestState = s;
                have = true;
            }
        }
    };
    if (!shown_.valid) {
        attempt([](FrameWriter& w) { w.eraseAll(); });
    } else {
        attempt([](FrameWriter&) {});
        int changed = 0;
        for (int row = 1; row <= Rows; ++row) changed += sameRow(shown_, screen, row) ? 0 : 1;
        if (changed >= 2) {
            if (const int n = bestShift(shown_, screen, moved); n != 0) {
                if (canScrollInRegion(terminal_, n)) attempt([n](FrameWriter& w) { w.scrollInRegion(n); });
                if (canScrollByLines(terminal_, n)) attempt([n](FrameWriter& w) { w.scrollByLines(n); });
            }
            attempt([](FrameWriter& w) { w.eraseAll(); });
        }
    }
    shown_ = bestState;
    out += best;

    const Cursor cursor = screen.cursorVisible() ? Cursor::Visible : Cursor::Hidden;
    if (cursor != shownCursor_) {
        out += cursor == Cursor::Visible ? terminal_.fixed().cnorm : terminal_.fixed().civis;
        shownCursor_ = cursor;
    }
    encoder_.endFrame(out, shown_.g0);
}

}  // namespace plat
