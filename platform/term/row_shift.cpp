// Finding the rows to move: which rows of the screen are rows the terminal
// already shows elsewhere, and the shift that keeps the most of their text.
#include "row_shift.h"

#include <algorithm>
#include <array>
#include <string>

#include "frame_writer.h"

namespace plat::detail {

namespace {

int magnitude(int n) { return n > 0 ? n : -n; }

// The ink cells of model row r, 0 for a blank row.
int inkOf(const TextScreen& screen, int r) {
    const Cell* m = screen.rowCells(r);
    return static_cast<int>(std::count_if(m, m + screen.width(), [](const Cell& c) { return !blankCode(c.ch); }));
}

// Model row r is what the terminal shows on row `from` (1 to last).
bool shownAt(const Shown& s, const TextScreen& screen, int r, int from, int last) {
    if (from < 1 || from > last || !s.rowDrawn[from - 1]) return false;
    const Cell* m = screen.rowCells(r);
    return std::equal(m, m + screen.width(), s.model.begin() + (from - 1) * Cols, looksSame);
}

}  // namespace

bool wholeTerminal(const RowShift& shift, int termRows) {
    return shift.top == 1 && shift.bottom == Rows && termRows == Rows;
}

bool canShiftInRegion(const vt::Terminal& t, const RowShift& shift, int termRows) {
    if (!wholeTerminal(shift, termRows) && t.csr(shift.top, shift.bottom).empty()) return false;
    const int k = magnitude(shift.n);
    return shift.n > 0 ? !(t.indn(k).empty() && t.fixed().ind.empty()) : !(t.rin(k).empty() && t.fixed().ri.empty());
}

bool canShiftByLines(const vt::Terminal& t, const RowShift& shift) {
    const int k = magnitude(shift.n);
    return !(t.dl(k).empty() && t.fixed().dl1.empty()) && !(t.il(k).empty() && t.fixed().il1.empty());
}

RowShift bestWholeShift(const Shown& s, const TextScreen& screen, std::uint64_t modelScrolls) {
    auto matches = [&](int n) {
        int count = 0;
        for (int r = 1; r <= ScrollRows; ++r) count += inkOf(screen, r) > 0 && shownAt(s, screen, r, r + n, ScrollRows) ? 1 : 0;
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
    return RowShift{1, ScrollRows, best};
}

std::array<RowShift, 2> bestBandShifts(const Shown& s, const TextScreen& screen) {
    // kept[r]: the ink of row r where the terminal shows it already, which
    // a band over it would move away.
    std::array<int, Rows + 1> ink{}, kept{};
    for (int r = 1; r <= Rows; ++r) {
        ink[r] = inkOf(screen, r);
        kept[r] = shownAt(s, screen, r, r, Rows) ? ink[r] : 0;
    }
    RowShift widest, narrowest;
    int most = 0;
    for (int n = -(Rows - 1); n < Rows; ++n) {
        if (n == 0) continue;
        const int k = magnitude(n);
        // gained[r]: the ink of row r that the shift brings into place.
        std::array<int, Rows + 2> gainSum{}, keptSum{};
        for (int r = 1; r <= Rows; ++r) {
            const int gained = ink[r] > 0 && shownAt(s, screen, r, r + n, Rows) ? ink[r] : 0;
            gainSum[r + 1] = gainSum[r] + gained;
            keptSum[r + 1] = keptSum[r] + kept[r];
        }
        for (int top = 1; top + k <= Rows; ++top) {
            for (int bottom = Rows; bottom >= top + k; --bottom) {
                // The rows that receive moved text: top to bottom - k going
                // up, top + k to bottom going down.
                const int first = n > 0 ? top : top + k, last = n > 0 ? bottom - k : bottom;
                const int gain = gainSum[last + 1] - gainSum[first] - (keptSum[bottom + 1] - keptSum[top]);
                if (gain > most) {
                    most = gain;
                    widest = narrowest = RowShift{top, bottom, n};
                } else if (gain == most && gain > 0 && bottom - top < narrowest.bottom - narrowest.top) {
                    narrowest = RowShift{top, bottom, n};
                }
            }
        }
    }
    return {widest, narrowest};
}

std::array<RowShift, 2> fewestChangesShifts(const vt::Terminal& t, const Shown& s, const TextScreen& screen) {
    const int width = screen.width(), cellCols = Cols / width;
    const Drawn fill = erasedDrawn(t, cellCols);
    // differ[r][from]: about what drawing model row r over terminal row
    // `from` (0: a row scrolled in) costs: a byte per glyph that differs, and
    // per blank, or where erases leave black a few for an erase of them all.
    constexpr int EraseBytes = 4;
    const bool black = erasesBlack(t);
    std::array<std::array<int, Rows + 1>, Rows + 1> differ{};
    for (int r = 1; r <= Rows; ++r) {
        std::array<Drawn, Cols> want;
        for (int c = 1; c <= width; ++c) want[c - 1] = wanted(t, screen.cell(r, c), cellCols);
        for (int from = 0; from <= Rows; ++from) {
            int ink = 0, blanks = 0;
            for (int c = 1; c <= width; ++c) {
                if ((from == 0 ? fill : s.cells[(from - 1) * Cols + (c - 1)]) == want[c - 1]) continue;
                ++(want[c - 1].fg == NoColour ? blanks : ink);
            }
            differ[r][from] = ink + (black ? std::min(blanks, EraseBytes) : blanks);
        }
    }
    // Prefix sums over rows: in place, scrolled in, and moved by n.
    std::array<int, Rows + 2> stay{}, in{};
    for (int r = 1; r <= Rows; ++r) {
        stay[r + 1] = stay[r] + differ[r][r];
        in[r + 1] = in[r] + differ[r][0];
    }
    auto sum = [](const std::array<int, Rows + 2>& a, int first, int last) { return a[last + 1] - a[first]; };
    RowShift widest, narrowest;
    int most = 0;
    for (int n = -(Rows - 1); n < Rows; ++n) {
        if (n == 0) continue;
        const int k = magnitude(n);
        // The shift's own controls at their cheapest, the region aside.
        std::size_t controls = std::string::npos;
        auto consider = [&controls, k](const std::string& many, const std::string& one) {
            if (!many.empty()) controls = std::min(controls, many.size());
            if (!one.empty()) controls = std::min(controls, one.size() * static_cast<std::size_t>(k));
        };
        if (n > 0) consider(t.indn(k), t.fixed().ind);
        else consider(t.rin(k), t.fixed().ri);
        if (!(t.dl(k).empty() && t.fixed().dl1.empty()) && !(t.il(k).empty() && t.fixed().il1.empty()))
            consider(t.dl(k), t.fixed().dl1);
        if (controls == std::string::npos) continue;
        std::array<int, Rows + 2> moved{};
        for (int r = 1; r <= Rows; ++r) moved[r + 1] = moved[r] + (r + n >= 1 && r + n <= Rows ? differ[r][r + n] : 0);
        for (int top = 1; top + k <= Rows; ++top) {
            for (int bottom = top + k; bottom <= Rows; ++bottom) {
                const int after = n > 0 ? sum(moved, top, bottom - k) + sum(in, bottom - k + 1, bottom)
                                        : sum(in, top, top + k - 1) + sum(moved, top + k, bottom);
                const int gain = sum(stay, top, bottom) - after - static_cast<int>(controls);
                if (gain > most) {
                    most = gain;
                    widest = narrowest = RowShift{top, bottom, n};
                } else if (gain == most && gain > 0) {
                    if (bottom - top < narrowest.bottom - narrowest.top) narrowest = RowShift{top, bottom, n};
                    if (bottom - top > widest.bottom - widest.top) widest = RowShift{top, bottom, n};
                }
            }
        }
    }
    return {widest, narrowest};
}

}  // namespace plat::detail
