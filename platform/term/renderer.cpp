// Draws the screen model on a real terminal: compares each changed row with
// what the terminal shows and sends only the difference, with the cheapest
// cursor moves, erases for blanks and a scroll where the model scrolled, each
// only where the terminal's description has the control for it.
// It owns no terminal state beyond what it has drawn, and never reads keys.
#include "term/renderer.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "frame_writer.h"
#include "row_shift.h"
#include "term/too_small_notice.h"
#include "term/vt.h"

namespace plat {

using namespace detail;

namespace {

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

void drawFrame(FrameWriter& w, const TextScreen& screen, const vt::Terminal& t, bool byColour, bool cursorRowLast) {
    w.drawChangedRows(byColour, cursorRowLast);
    // A cursor that cannot be hidden stands where the model's is.
    if (screen.cursorVisible() || t.fixed().civis.empty()) w.placeCursor();
    w.penForTyping();
}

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
    shown_.curRow = shown_.curCol = shown_.wrapRow = 0;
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
    int changed = 0;
    if (shown_.valid) {
        for (int row = 1; row <= Rows; ++row) {
            if (!sameRow(shown_, screen, row)) {
                ++changed;
            } else if (shown_.rowDrawn[row - 1]) {
                // Looks the same: no need to look again until it changes.
                shown_.modelRevision[row - 1] = screen.rowRevision(row);
            }
        }
        if (changed < 2 && drawnInPlace(screen, out)) return;
    }

    // Candidates: the difference as it stands, after a scroll, after an erase
    // of everything, each drawn row by row and colour by colour, and each of
    // those with the cursor's row last; the shortest is sent.
    // Each starts from a copy of what the terminal shows, its G0 set included;
    // the encoder's table is shared.
    std::string best;
    Shown bestState;
    bool have = false;
    auto attempt = [&](auto prepare) {
        for (const int way : {0, 1, 2, 3}) {
            const bool byColour = way & 1, cursorRowLast = way & 2;
            Shown s = shown_;
            std::string o;
            FrameWriter w(terminal_, screen, s, encoder_, o, termRows_, termCols_);
            prepare(w);
            if (byColour && !w.manyColours()) continue;
            if (cursorRowLast && !w.cursorRowBeforeOthers()) return;
            drawFrame(w, screen, terminal_, byColour, cursorRowLast);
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
        if (changed >= 2) {
            const RowShift whole = bestWholeShift(shown_, screen, moved);
            const std::array<RowShift, 2> bands = bestBandShifts(shown_, screen);
            const std::array<RowShift, 2> fewest = fewestChangesShifts(terminal_, shown_, screen);
            std::vector<RowShift> shifts;
            for (const RowShift& shift : {whole, bands[0], bands[1], fewest[0], fewest[1]})
                if (shift.n != 0 && std::find(shifts.begin(), shifts.end(), shift) == shifts.end()) shifts.push_back(shift);
            for (const RowShift& shift : shifts) {
                if (canShiftInRegion(terminal_, shift, termRows_)) {
                    attempt([&shift](FrameWriter& w) { w.scrollInRegion(shift); });
                    if (wholeTerminal(shift, termRows_))
                        attempt([&shift](FrameWriter& w) { w.scrollInRegion(shift, true); });
                }
                if (canShiftByLines(terminal_, shift)) attempt([&shift](FrameWriter& w) { w.scrollByLines(shift); });
            }
            attempt([](FrameWriter& w) { w.eraseAll(); });
        }
    }
    shown_ = bestState;
    out += best;
    endFrame(screen, out);
}

// With one row changed or none, and one colour to write, the frame as it
// stands is the only candidate: drawn on what the terminal shows, no copy.
bool Renderer::drawnInPlace(const TextScreen& screen, std::string& out) {
    FrameWriter w(terminal_, screen, shown_, encoder_, out, termRows_, termCols_);
    if (w.manyColours() || w.cursorRowBeforeOthers()) return false;
    drawFrame(w, screen, terminal_, false, false);
    endFrame(screen, out);
    return true;
}

void Renderer::endFrame(const TextScreen& screen, std::string& out) {
    const Cursor cursor = screen.cursorVisible() ? Cursor::Visible : Cursor::Hidden;
    if (cursor != shownCursor_) {
        out += cursor == Cursor::Visible ? terminal_.fixed().cnorm : terminal_.fixed().civis;
        shownCursor_ = cursor;
    }
    encoder_.endFrame(out, shown_.g0);
}

}  // namespace plat
