#include "lower_bound.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace bench {

namespace {

constexpr int Rows = TermScreen::Rows, Cols = TermScreen::Cols;
constexpr std::size_t None = static_cast<std::size_t>(-1) / 4;  // a control the entry lacks

std::size_t utf8Bytes(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

std::size_t len(const std::string& s) { return s.empty() ? None : s.size(); }
std::size_t times(const std::string& s, int n) { return s.empty() ? None : s.size() * static_cast<std::size_t>(n); }

class Costs {
public:
    explicit Costs(const plat::vt::Terminal& t) : t_(t), erasesBlack_(t.bce() || t.colours() == 0) {}

    bool blank(const TermCell& c) const { return c.ch == U' ' && (t_.colours() == 0 || c.bg == 0); }

    // The cheapest way from (r0, c0) to (r, c); a row or column of 0 is not known.
    std::size_t move(int r0, int c0, int r, int c) const {
        if (r == r0 && c == c0) return 0;
        const plat::vt::Terminal::Fixed& f = t_.fixed();
        std::size_t best = len(t_.cup(r, c));
        if (r == 1 && c == 1) best = std::min(best, len(f.home));
        if (r0 == 0) return best;
        const int down = r - r0;
        if (c == 1 && down >= 0) best = std::min(best, len(f.cr) + (down > 0 ? times(f.lf, down) : 0));
        if (c0 != 0 && c == c0 && down != 0) {
            const int n = std::abs(down);
            best = std::min({best, len(t_.vpa(r)), down > 0 ? times(f.lf, n) : times(f.cuu1, n),
                             down > 0 ? len(t_.cud(n)) : len(t_.cuu(n))});
        }
        if (c0 != 0 && down == 0) {
            const int n = std::abs(c - c0);
            best = std::min(best, len(t_.hpa(c)));
            if (c > c0) best = std::min({best, static_cast<std::size_t>(n), times(f.cuf1, n), len(t_.cuf(n))});
            else best = std::min({best, times(f.bs, n), len(t_.cub(n))});
        }
        return best;
    }

    // A change of colour from the cell `from` to the cell `to`.
    std::size_t colour(const TermCell& from, const TermCell& to) const {
        const int colours = t_.colours();
        if (colours == 0) return 0;
        const plat::vt::Terminal::Fixed& f = t_.fixed();
        std::size_t bytes = 0;
        const bool boldOff = colours < 16 && from.bold && !to.bold;
        if (boldOff) bytes += f.sgr0.size() + t_.setab(0).size();
        if (colours < 16 && to.bold && !from.bold) bytes += f.bold.size();
        if ((boldOff || to.fg != from.fg) && to.fg >= 0) bytes += len(t_.setaf(to.fg));
        if (!boldOff && to.bg != from.bg && to.bg >= 0) bytes += len(t_.setab(to.bg));
        return bytes;
    }

    std::size_t ech(int n) const { return erasesBlack_ ? len(t_.ech(n)) : None; }
    std::size_t el() const { return erasesBlack_ ? len(t_.fixed().el) : None; }
    std::size_t ed() const { return erasesBlack_ ? len(t_.fixed().ed) : None; }
    std::size_t clear() const { return erasesBlack_ ? len(t_.fixed().clear) : None; }

    // Rows 1-24 moved k rows up (down for k < 0), the cursor left not known.
    std::size_t scroll(int r0, int c0, int k) const {
        const plat::vt::Terminal::Fixed& f = t_.fixed();
        const int n = std::abs(k);
        const std::size_t inRegion = len(t_.csr(1, Rows - 1)) + move(0, 0, k > 0 ? Rows - 1 : 1, 1) +
                                     std::min(k > 0 ? times(f.ind, n) : times(f.ri, n),
                                              k > 0 ? len(t_.indn(n)) : len(t_.rin(n))) +
                                     len(t_.csr(1, Rows));
        const int first = k > 0 ? 1 : Rows - n, second = k > 0 ? Rows - n : 1;
        const std::size_t byLines = move(r0, c0, first, 1) + std::min(len(t_.dl(n)), times(f.dl1, n)) +
                                    move(0, 0, second, 1) + std::min(len(t_.il(n)), times(f.il1, n));
        return std::min(inRegion, byLines);
    }

    // What erased and scrolled-in cells hold: blanks on black, or in the
    // terminal's own background where erases do not take the one set or
    // there are no colours.
    TermCell erased() const { return TermCell{U' ', -1, t_.colours() > 0 && t_.bce() ? 0 : -1}; }

    bool canHide() const { return !t_.fixed().civis.empty(); }
    std::size_t cursorMode(bool shown) const { return (shown ? t_.fixed().cnorm : t_.fixed().civis).size(); }
    std::size_t bell() const { return t_.fixed().bel.empty() ? 1 : t_.fixed().bel.size(); }

private:
    const plat::vt::Terminal& t_;
    bool erasesBlack_;
};

// Two cells written in one colour: the same change of colour, or none, brings
// either.
bool sameColour(const TermCell& a, const TermCell& b) { return a.fg == b.fg && a.bg == b.bg && a.bold == b.bold; }

// Where the writing is: the cursor and the colour in force.
struct Pen {
    int row, col;
    const TermCell* colour = nullptr;  // nothing written yet: the first colour is free
};

// One pass over the rows from `start` (the screen after the optional first
// step) to `after`: the changed cells of colour `only` (all of them when
// null), and with `blanks` the blanks and erases.
std::size_t pass(const Costs& k, const TermScreen& start, const TermScreen& after, Pen& p, const TermCell* only,
                 bool blanks) {
    std::size_t bytes = 0;
    auto changed = [&](int r, int c) { return !after.at(r, c).looksLike(start.at(r, c)); };
    // A cell this pass writes (a blank: one it erases or writes as a blank).
    auto mine = [&](int r, int c) {
        if (!changed(r, c)) return false;
        const TermCell& cell = after.at(r, c);
        return k.blank(cell) ? blanks : only == nullptr || sameColour(cell, *only);
    };
    for (int r = 1; r <= Rows; ++r) {
        int lastInk = 0;
        for (int c = 1; c <= Cols; ++c)
            if (!k.blank(after.at(r, c))) lastInk = c;
        for (int c = 1; c <= lastInk;) {
            if (!mine(r, c)) {
                ++c;
                continue;
            }
            // A run of changed cells.
            bytes += k.move(p.row, p.col, r, c);
            int run = 0;
            for (; c <= lastInk && mine(r, c); ++c) {
                const TermCell& cell = after.at(r, c);
                if (k.blank(cell)) {
                    ++run;
                    continue;
                }
                if (run > 0) bytes += std::min(static_cast<std::size_t>(run), k.ech(run));
                run = 0;
                if (p.colour != nullptr) bytes += k.colour(*p.colour, cell);
                p.colour = &cell;
                bytes += utf8Bytes(cell.ch);
            }
            // Blanks that end the run, before a cell that stays.
            if (run > 0) bytes += std::min(static_cast<std::size_t>(run), k.ech(run));
            p.row = r;
            p.col = c > Cols ? 0 : c;
        }
        if (!blanks) continue;
        // Past the last text the row is blank: one erase to its end, or blanks
        // written over the cells that change, whichever is cheaper.
        int first = 0;
        std::size_t spaces = 0;
        int spaceRow = p.row, spaceCol = p.col;
        for (int c = lastInk + 1; c <= Cols; ++c) {
            if (!changed(r, c)) continue;
            if (first == 0) first = c;
            spaces += k.move(spaceRow, spaceCol, r, c) + 1;
            spaceRow = r;
            spaceCol = c + 1 > Cols ? 0 : c + 1;
        }
        if (first == 0) continue;
        const std::size_t erase = k.move(p.row, p.col, r, first) + k.el();
        if (erase <= spaces) {
            bytes += erase;
            p.row = r;
            p.col = first;
        } else {
            bytes += spaces;
            p.row = spaceRow;
            p.col = spaceCol;
        }
    }
    return bytes;
}

// From `start` to `after`, with the cursor at (row, col) to begin with: the
// cheaper of writing row by row and colour by colour (blanks and erases with
// the first colour).
std::size_t cellsCost(const Costs& k, const TermScreen& start, const TermScreen& after, int row0, int col0) {
    Pen rows{row0, col0};
    std::size_t byRow = pass(k, start, after, rows, nullptr, true);
    std::vector<const TermCell*> colours;
    for (int r = 1; r <= Rows; ++r) {
        for (int c = 1; c <= Cols; ++c) {
            const TermCell& cell = after.at(r, c);
            if (k.blank(cell) || cell.looksLike(start.at(r, c))) continue;
            if (std::none_of(colours.begin(), colours.end(), [&](const TermCell* x) { return sameColour(*x, cell); }))
                colours.push_back(&cell);
        }
    }
    std::size_t byColour = byRow;
    Pen each{row0, col0};
    if (colours.size() >= 2) {
        byColour = 0;
        for (std::size_t i = 0; i < colours.size(); ++i) byColour += pass(k, start, after, each, colours[i], i == 0);
    }
    Pen& p = byColour < byRow ? each : rows;
    std::size_t bytes = std::min(byRow, byColour);
    // Where a terminal cannot hide the cursor, where it ends is not known to matter.
    if (after.cursorVisible && k.canHide()) bytes += k.move(p.row, p.col, after.cursorRow, after.cursorCol);
    return bytes;
}

TermScreen blankFrom(TermScreen s, int row, const TermCell& fill) {
    for (int i = (row - 1) * Cols; i < Rows * Cols; ++i) s.cells[i] = fill;
    return s;
}

// Rows 1-24 moved up k rows (down for k < 0), rows of `fill` coming in.
TermScreen scrolled(const TermScreen& s, int k, const TermCell& fill) {
    TermScreen out = s;
    for (int r = 1; r < Rows; ++r)
        for (int c = 1; c <= Cols; ++c) out.at(r, c) = r + k >= 1 && r + k < Rows ? s.at(r + k, c) : fill;
    return out;
}

}  // namespace

std::size_t lowerBound(const plat::vt::Terminal& terminal, const TermScreen& before, const TermScreen& after,
                       int bells) {
    const Costs k(terminal);
    const int r0 = before.cursorRow, c0 = before.cursorCol;
    std::size_t best = cellsCost(k, before, after, r0, c0);
    const std::size_t all = std::min(k.clear(), k.move(r0, c0, 1, 1) + k.ed());
    if (all < None) best = std::min(best, all + cellsCost(k, blankFrom(before, 1, k.erased()), after, 1, 1));
    if (k.ed() < None)
        for (int row = 2; row <= Rows; ++row)
            best = std::min(best, k.ed() + k.move(r0, c0, row, 1) + cellsCost(k, blankFrom(before, row, k.erased()), after, row, 1));
    for (int n = -(Rows - 2); n < Rows - 1; ++n) {
        if (n == 0) continue;
        const std::size_t move = k.scroll(r0, c0, n);
        if (move < None) best = std::min(best, move + cellsCost(k, scrolled(before, n, k.erased()), after, 0, 0));
    }
    if (before.cursorVisible != after.cursorVisible) best += k.cursorMode(after.cursorVisible);
    return best + static_cast<std::size_t>(bells) * k.bell();
}

}  // namespace bench
