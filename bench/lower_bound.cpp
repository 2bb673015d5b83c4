#include "lower_bound.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace bench {

namespace {

constexpr int Rows = TermScreen::Rows, Cols = TermScreen::Cols;
constexpr std::size_t SgrBytes = 5, EraseBytes = 3, CursorModeBytes = 6;

std::size_t digits(int n) { return std::to_string(n).size(); }

std::size_t utf8Bytes(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

// The cheapest way from (r0, c0) to (r, c); a column of 0 is not known.
std::size_t moveCost(int r0, int c0, int r, int c) {
    if (r == r0 && c == c0) return 0;
    std::size_t best = r == 1 && c == 1 ? 3 : 3 + digits(r) + (c == 1 ? 0 : 1 + digits(c));  // CUP
    if (r0 == 0) return best;
    const int down = r - r0;
    if (c == 1 && down >= 0) best = std::min<std::size_t>(best, 1 + static_cast<std::size_t>(down));
    if (c0 != 0 && c == c0 && down > 0) best = std::min<std::size_t>(best, static_cast<std::size_t>(down));
    if (c0 != 0 && down == 0) {
        const int n = c > c0 ? c - c0 : c0 - c;
        // Forward: rewrite what is there, or CUF; back: BS, or CUB.
        best = std::min(best, std::min<std::size_t>(static_cast<std::size_t>(n), 2 + (n > 1 ? digits(n) : 0) + 1));
    }
    return best;
}

// From `start` (a copy of the screen after the optional first step) to
// `after`, with the cursor at (row, col) to begin with.
std::size_t cellsCost(const TermScreen& start, const TermScreen& after, int row0, int col0) {
    std::size_t bytes = 0;
    int curRow = row0, curCol = col0;
    int colourFg = -3, colourBg = -3;  // nothing written yet: the first colour is free
    auto changed = [&](int r, int c) { return !after.at(r, c).looksLike(start.at(r, c)); };
    for (int r = 1; r <= Rows; ++r) {
        int lastInk = 0;
        for (int c = 1; c <= Cols; ++c)
            if (!after.at(r, c).blank()) lastInk = c;
        for (int c = 1; c <= lastInk;) {
            if (!changed(r, c)) {
                ++c;
                continue;
            }
            // A run of changed cells.
            bytes += moveCost(curRow, curCol, r, c);
            int blanks = 0;
            for (; c <= lastInk && changed(r, c); ++c) {
                const TermCell& cell = after.at(r, c);
                if (cell.blank()) {
                    ++blanks;
                    continue;
                }
                bytes += std::min<std::size_t>(static_cast<std::size_t>(blanks), EraseBytes);
                blanks = 0;
                if (colourFg != -3 && (cell.fg != colourFg || cell.bg != colourBg)) bytes += SgrBytes;
                colourFg = cell.fg;
                colourBg = cell.bg;
                bytes += utf8Bytes(cell.ch);
            }
            curRow = r;
            curCol = c > Cols ? 0 : c;
        }
        // Past the last text the row is blank: one erase to its end, or blanks
        // written over the cells that change, whichever is cheaper.
        int first = 0;
        std::size_t spaces = 0;
        int spaceRow = curRow, spaceCol = curCol;
        for (int c = lastInk + 1; c <= Cols; ++c) {
            if (!changed(r, c)) continue;
            if (first == 0) first = c;
            spaces += moveCost(spaceRow, spaceCol, r, c) + 1;
            spaceRow = r;
            spaceCol = c + 1 > Cols ? 0 : c + 1;
        }
        if (first == 0) continue;
        const std::size_t erase = moveCost(curRow, curCol, r, first) + EraseBytes;
        if (erase <= spaces) {
            bytes += erase;
            curRow = r;
            curCol = first;
        } else {
            bytes += spaces;
            curRow = spaceRow;
            curCol = spaceCol;
        }
    }
    if (after.cursorVisible) bytes += moveCost(curRow, curCol, after.cursorRow, after.cursorCol);
    return bytes;
}

TermScreen blankFrom(TermScreen s, int row) {
    for (int i = (row - 1) * Cols; i < Rows * Cols; ++i) s.cells[i] = TermCell{U' ', -1, 0};
    return s;
}

// Rows 1-24 moved up k rows (down for k < 0), blank rows coming in.
TermScreen scrolled(const TermScreen& s, int k) {
    TermScreen out = s;
    for (int r = 1; r < Rows; ++r)
        for (int c = 1; c <= Cols; ++c)
            out.at(r, c) = r + k >= 1 && r + k < Rows ? s.at(r + k, c) : TermCell{U' ', -1, 0};
    return out;
}

}  // namespace

std::size_t lowerBound(const TermScreen& before, const TermScreen& after, int bells) {
    const int r0 = before.cursorRow, c0 = before.cursorCol;
    std::size_t best = cellsCost(before, after, r0, c0);
    best = std::min(best, 4 + cellsCost(blankFrom(before, 1), after, r0, c0));
    for (int row = 2; row <= Rows; ++row)
        best = std::min(best, EraseBytes + moveCost(r0, c0, row, 1) +
                                  cellsCost(blankFrom(before, row), after, row, 1));
    for (int k = -(Rows - 2); k < Rows - 1; ++k)
        if (k != 0)
            best = std::min(best, std::min<std::size_t>(static_cast<std::size_t>(std::abs(k)), 4) +
                                      cellsCost(scrolled(before, k), after, r0, c0));
    if (before.cursorVisible != after.cursorVisible) best += CursorModeBytes;
    return best + static_cast<std::size_t>(bells);
}

}  // namespace bench
