#pragma once
// Rows the terminal can move instead of drawing them again: a band of rows
// 1-24 shifted up or down inside a scroll region, or by lines deleted and
// inserted, and the shift of what the terminal shows that would leave the
// most text in place.
#include <array>
#include <cstdint>

#include "term/renderer.h"
#include "term/screen.h"
#include "term/vt.h"

namespace plat::detail {

// Rows top-bottom move up n rows (down for n < 0); the rows that come in are
// blank. The model scrolls rows 1-24; a band may take in row 25 where it
// stays blank or moves with the rest.
struct RowShift {
    int top = 1, bottom = TextScreen::Rows - 1, n = 0;
    bool operator==(const RowShift&) const = default;
};

// Whether the terminal can make the shift inside a scroll region, or by
// deleting and inserting lines.
bool canShiftInRegion(const vt::Terminal& t, const RowShift& shift, int termRows);
// The band is every row of a terminal of 25 rows: it scrolls without a region.
bool wholeTerminal(const RowShift& shift, int termRows);
bool canShiftByLines(const vt::Terminal& t, const RowShift& shift);

// The shift of all of rows 1-24 that would leave the most rows of text in
// place: from the model's scroll count, or (as after a redraw of a scrolled
// screen) found by matching rows. n is 0 when none helps.
RowShift bestWholeShift(const Shown& s, const TextScreen& screen, std::uint64_t modelScrolls);
// The band and shift that would leave the most text in place, less the text
// already in place that it would move away: the widest such band and the
// narrowest (which leaves more rows alone that a scroll would bring in blank
// in the terminal's own background). n is 0 when none helps.
std::array<RowShift, 2> bestBandShifts(const Shown& s, const TextScreen& screen);
// The same by the cells that would still differ from the model, blanks
// included: rows of black blanks moved onto rows to blank, or rows scrolled
// out to bring in erased ones, count where no text moves.
std::array<RowShift, 2> fewestChangesShifts(const vt::Terminal& t, const Shown& s, const TextScreen& screen);

// A table of rows moved as the shift moves them, `fill` coming in.
template <class T, std::size_t N>
void shiftRows(std::array<T, N>& a, const RowShift& shift, int cols, const T& fill) {
    const std::array<T, N> was = a;
    for (int r = shift.top; r <= shift.bottom; ++r) {
        const int from = r + shift.n;
        for (int c = 0; c < cols; ++c)
            a[static_cast<std::size_t>((r - 1) * cols + c)] =
                from >= shift.top && from <= shift.bottom ? was[static_cast<std::size_t>((from - 1) * cols + c)] : fill;
    }
}

}  // namespace plat::detail
