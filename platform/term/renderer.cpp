// Draws the screen model on a real terminal: compares each changed row with
// what the terminal shows and sends only the difference, with the cheapest
// cursor moves, erases for blanks and a scroll where the model scrolled.
// It owns no terminal state beyond what it has drawn, and never reads keys.
#include "term/renderer.h"

#include <algorithm>
#include <string_view>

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

// Bounds on the cheap cursor moves worth trying. Gap text past 4 bytes never
// beats CUF (ESC [ n C is 4 bytes up to 9 columns, and the text takes at
// least a byte a column).
constexpr std::size_t MaxGapBytes = 4;
// 4 backspaces are no shorter than CUB (ESC [ n D, 4 bytes up to 9 columns).
constexpr int MaxBackspaces = 3;
// CR and 4 LFs are 5 bytes, the most CUP to column 1 takes (ESC [ 25 H);
// LFs alone keep the same bound.
constexpr int MaxLineFeeds = 4;

bool blankCode(std::uint8_t ch) { return ch == ' ' || ch == 0 || ch == 255; }

// Two model cells that show the same: a blank's colour does not show.
bool looksSame(const Cell& a, const Cell& b) { return blankCode(a.ch) ? blankCode(b.ch) : a == b; }

Drawn blankDrawn(int cellCols) { return Drawn{U' ', cellCols == 2 ? U' ' : 0, NoColour}; }

Drawn wanted(const Cell& c, int cellCols) {
    if (blankCode(c.ch)) return blankDrawn(cellCols);
    Drawn d{cp437ToUnicode(c.ch), cellCols == 2 ? rightHalfGlyph(c.ch) : 0, c.fg};
    if (d.left == U' ' && (d.right == 0 || d.right == U' ')) return blankDrawn(cellCols);
    return d;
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
    FrameWriter(const TextScreen& screen, Shown& s, const GlyphEncoder& encoder, std::string& out)
        : screen_(screen), s_(s), encoder_(encoder), out_(out), width_(screen.width()), cellCols_(Cols / width_) {}

    // ED 2: everything blank, wherever the cursor is.
    void eraseAll() {
        blackBackground();
        out_ += vt::EraseScreen;
        s_.cells.fill(blankDrawn(cellCols_));
        s_.rowDrawn.fill(false);
        s_.valid = true;
    }

    // Rows 1-24 move up n rows (down for n < 0) inside the scroll region;
    // the cursor goes home.
    void scroll(int n) {
        blackBackground();
        out_ += vt::setScrollRegion(1, ScrollRows);
        out_ += n > 0 ? vt::scrollUp(n) : vt::scrollDown(-n);
        out_ += vt::ResetScrollRegion;
        s_.curRow = s_.curCol = 1;
        shiftRows(s_.cells, n, blankDrawn(cellCols_));
        shiftRows(s_.model, n, Cell{});
        // Rows that come in are blank, not drawn from the model.
        std::array<bool, Rows> drawn = s_.rowDrawn;
        for (int r = 0; r < ScrollRows; ++r) {
            const int from = r + n;
            s_.rowDrawn[r] = from >= 0 && from < ScrollRows && drawn[from];
        }
    }

    void drawChangedRows() {
        int lastInkRow = 0;
        for (int row = 1; row <= Rows; ++row) {
            const Cell* m = screen_.rowCells(row);
            if (std::any_of(m, m + width_, [](const Cell& c) { return !blankCode(c.ch); }))
                lastInkRow = row;
        }
        for (int row = 1; row <= Rows; ++row) {
            if (sameRow(s_, screen_, row)) continue;
            drawRow(row, row >= lastInkRow);
            const Cell* m = screen_.rowCells(row);
            std::copy(m, m + width_, s_.model.begin() + (row - 1) * Cols);
            s_.rowDrawn[row - 1] = true;
        }
        s_.width = width_;
    }

    void placeCursor() {
        moveTo(screen_.cursorRow(), (screen_.cursorCol() - 1) * cellCols_ + 1);
    }

private:
    Drawn& shown(int row, int col) { return s_.cells[(row - 1) * Cols + (col - 1)]; }

    // Erases take the current background: make sure it is black.
    void blackBackground() {
        if (s_.sgrFg == Shown::SgrUnknown) {
            out_ += vt::SgrBlank;
            s_.sgrFg = Shown::SgrBlank;
        }
    }

    void setColour(std::uint8_t fg) {
        if (fg == NoColour) {
            blackBackground();
            return;
        }
        if (s_.sgrFg == fg) return;
        out_ += vt::sgrColour(ansiForeground(fg), s_.sgrFg == Shown::SgrUnknown);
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
            if (d.left == 0 || (d.fg != NoColour && d.fg != s_.sgrFg)) return {};
            if (!encoder_.appendWithoutSwitch(text, d.left, s_.g0)) return {};
            if (cellCols_ == 2 && !encoder_.appendWithoutSwitch(text, d.right, s_.g0)) return {};
            if (text.size() > MaxGapBytes) return {};
        }
        return text;
    }

    void moveTo(int row, int col) {
        if (row == s_.curRow && col == s_.curCol) return;
        // Absolute position: always possible.
        std::string best = vt::cursorTo(row, col);
        auto consider = [&best](std::string s) {
            if (s.size() < best.size()) best = std::move(s);
        };
        if (s_.curRow != 0) {
            const int down = row - s_.curRow;
            if (col == 1 && down >= 0 && down <= MaxLineFeeds) consider("\r" + std::string(down, '\n'));
            if (s_.curCol != 0 && down == 0) {
                const int n = col - s_.curCol;
                if (n > 0) {
                    consider(vt::cursorForward(n));
                } else {
                    if (-n <= MaxBackspaces) consider(std::string(-n, '\b'));
                    consider(vt::cursorBack(-n));
                }
            }
            if (s_.curCol == col && down > 0 && down <= MaxLineFeeds) consider(std::string(down, '\n'));
            std::string gap = gapText(row, col);
            if (!gap.empty()) consider(std::move(gap));
        }
        out_ += best;
        s_.curRow = row;
        s_.curCol = col;
    }

    // Blank from (row, col) to the end of the row, and of the rows below when
    // `below`; the erase sequence is sent by the caller.
    void markErased(int row, int col, bool below) {
        const Drawn blank = blankDrawn(cellCols_);
        std::fill(s_.cells.begin() + (row - 1) * Cols + (col - 1), s_.cells.begin() + row * Cols, blank);
        if (!below) return;
        std::fill(s_.cells.begin() + row * Cols, s_.cells.end(), blank);
        std::fill(s_.rowDrawn.begin() + row, s_.rowDrawn.end(), false);
    }

    bool inkBelow(int row) const {
        return std::any_of(s_.cells.begin() + row * Cols, s_.cells.end(),
                           [](const Drawn& d) { return d.fg != NoColour || d.left == 0; });
    }

    // One row, cell by cell: text where it differs, an erase where the rest of
    // the row (or of the screen, when nothing below has text) is to be blank
    // and a run of blanks inside the row when that is shorter.
    void drawRow(int row, bool blankBelow) {
        std::array<Drawn, Cols> want;
        int lastInk = 0;
        for (int col = 1; col <= width_; ++col) {
            want[col - 1] = wanted(screen_.cell(row, col), cellCols_);
            if (want[col - 1].fg != NoColour) lastInk = col;
        }
        for (int col = 1; col <= width_; ++col) {
            const Drawn& d = want[col - 1];
            if (shown(row, col) == d) continue;
            const int tcol = (col - 1) * cellCols_ + 1;
            if (col > lastInk) {
                if (blankBelow && inkBelow(row)) {
                    moveTo(row, tcol);
                    blackBackground();
                    out_ += vt::EraseBelow;
                    markErased(row, col, true);
                    return;
                }
                int toBlank = 0;
                for (int c = col; c <= width_; ++c) toBlank += shown(row, c) == want[c - 1] ? 0 : 1;
                if (toBlank * cellCols_ > static_cast<int>(vt::EraseLineRight.size())) {
                    moveTo(row, tcol);
                    blackBackground();
                    out_ += vt::EraseLineRight;
                    markErased(row, col, false);
                    return;
                }
            } else if (d.fg == NoColour) {
                int n = 0;
                while (col + n <= lastInk && want[col + n - 1].fg == NoColour &&
                       !(shown(row, col + n) == want[col + n - 1]))
                    ++n;
                const int cols = n * cellCols_;
                if (cols > static_cast<int>(vt::eraseChars(cols).size() + vt::cursorForward(cols).size())) {
                    moveTo(row, tcol);
                    blackBackground();
                    out_ += vt::eraseChars(cols);
                    for (int c = col; c < col + n; ++c) shown(row, c) = want[c - 1];
                    col += n - 1;
                    continue;
                }
            }
            moveTo(row, tcol);
            setColour(d.fg);
            encoder_.append(out_, d.left, s_.g0);
            if (cellCols_ == 2) encoder_.append(out_, d.right, s_.g0);
            shown(row, col) = d;
            s_.curCol = tcol + cellCols_;
            if (s_.curCol > Cols) s_.curCol = 0;  // autowrap off: the cursor stays put
        }
    }

    const TextScreen& screen_;
    Shown& s_;
    const GlyphEncoder& encoder_;  // the G0 set it works on is in s_
    std::string& out_;
    const int width_, cellCols_;
};

}  // namespace

int ansiForeground(int dosColour) {
    // DOS colour bits are blue 1, green 2, red 4; ANSI's are red 1, green 2, blue 4.
    int rgb = ((dosColour & 1) << 2) | (dosColour & 2) | ((dosColour & 4) >> 2);
    return ((dosColour & 8) ? 90 : 30) + rgb;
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
    shown_.cells.fill(blankDrawn(1));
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
    out += vt::clearAll();
    out += vt::HideCursor;
    encoder_.endFrame(out, shown_.g0);
    out += tooSmallNotice(termRows_, termCols_);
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
            shown_.cells.fill(blankDrawn(cellCols));
        } else {
            shown_.valid = false;
        }
    }
    const std::uint64_t moved = screen.scrolls() - scrolls_;
    scrolls_ = screen.scrolls();

    // Candidates: the difference as it stands, after a scroll, after an erase
    // of everything; the shortest is sent.
    // Each starts from a copy of what the terminal shows, its G0 set included;
    // the encoder's table is shared.
    std::string best;
    Shown bestState;
    bool have = false;
    auto attempt = [&](auto prepare) {
        Shown s = shown_;
        std::string o;
        FrameWriter w(screen, s, encoder_, o);
        prepare(w);
        w.drawChangedRows();
        if (screen.cursorVisible()) w.placeCursor();
        if (!have || o.size() < best.size()) {
            best = std::move(o);
            bestState = s;
            have = true;
        }
    };
    if (!shown_.valid) {
        attempt([](FrameWriter& w) { w.eraseAll(); });
    } else {
        attempt([](FrameWriter&) {});
        int changed = 0;
        for (int row = 1; row <= Rows; ++row) changed += sameRow(shown_, screen, row) ? 0 : 1;
        if (changed >= 2) {
            if (const int n = bestShift(shown_, screen, moved); n != 0)
                attempt([n](FrameWriter& w) { w.scroll(n); });
            attempt([](FrameWriter& w) { w.eraseAll(); });
        }
    }
    shown_ = bestState;
    out += best;

    const Cursor cursor = screen.cursorVisible() ? Cursor::Visible : Cursor::Hidden;
    if (cursor != shownCursor_) {
        out += cursor == Cursor::Visible ? vt::ShowCursor : vt::HideCursor;
        shownCursor_ = cursor;
    }
    encoder_.endFrame(out, shown_.g0);
}

}  // namespace plat
