#include "lower_bound.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace bench {

namespace {

constexpr int Rows = TermScreen::Rows, Cols = TermScreen::Cols;
constexpr std::size_t None = static_cast<std::size_t>(-1) / 4;  // a control the entry lacks

std::size_t utf8Bytes(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

std::size_t len(const std::string& s) { return s.empty() ? None : s.size(); }
std::size_t times(std::size_t one, int n) { return one >= None ? None : one * static_cast<std::size_t>(n); }

// Where the cursor may be, and what getting there has cost; a row of 0 is not known.
struct Pen {
    int row, col;
    std::size_t cost;
};

class Costs {
public:
    explicit Costs(const plat::vt::Terminal& t)
        : t_(t), erasesBlack_(t.bce() || t.colours() == 0), wraps_(t.wrapsAlways() || !t.fixed().smam.empty()) {
        const plat::vt::Terminal::Fixed& f = t.fixed();
        home_ = len(f.home), cr_ = len(f.cr), lf_ = len(f.lf), bs_ = len(f.bs), cuf1_ = len(f.cuf1);
        cuu1_ = len(f.cuu1), ind_ = len(f.ind), ri_ = len(f.ri), dl1_ = len(f.dl1), il1_ = len(f.il1);
        el_ = erasesBlack_ ? len(f.el) : None, ed_ = erasesBlack_ ? len(f.ed) : None;
        clear_ = erasesBlack_ ? len(f.clear) : None;
        for (int r = 1; r <= Rows; ++r) {
            for (int c = 1; c <= Cols; ++c) cup_[r][c] = len(t.cup(r, c));
            vpa_[r] = len(t.vpa(r));
            cud_[r] = len(t.cud(r)), cuu_[r] = len(t.cuu(r)), indn_[r] = len(t.indn(r)), rin_[r] = len(t.rin(r));
            dl_[r] = std::min(len(t.dl(r)), times(dl1_, r)), il_[r] = std::min(len(t.il(r)), times(il1_, r));
            for (int b = r; b <= Rows; ++b) csr_[r][b] = len(t.csr(r, b));
        }
        for (int c = 1; c <= Cols; ++c) {
            hpa_[c] = len(t.hpa(c)), cuf_[c] = len(t.cuf(c)), cub_[c] = len(t.cub(c));
            ech_[c] = erasesBlack_ ? len(t.ech(c)) : None;
        }
    }

    bool blank(const TermCell& c) const { return c.ch == U' ' && (t_.colours() == 0 || c.bg == 0); }
    bool wraps() const { return wraps_; }

    // Along a row from column c0 to c.
    std::size_t along(int c0, int c) const {
        if (c == c0) return 0;
        const int n = std::abs(c - c0);
        std::size_t best = hpa_[c];
        if (c > c0) best = std::min({best, static_cast<std::size_t>(n), times(cuf1_, n), cuf_[n]});
        else best = std::min({best, times(bs_, n), cub_[n], cr_ + (c == 1 ? 0 : along(1, c))});
        return best;
    }
    // Down or up from row r0 to r, the column kept.
    std::size_t upDown(int r0, int r) const {
        if (r == r0) return 0;
        const int n = std::abs(r - r0);
        return std::min(vpa_[r], r > r0 ? std::min(times(lf_, n), cud_[n]) : std::min(times(cuu1_, n), cuu_[n]));
    }

    // The cheapest way from (r0, c0) to (r, c); a row of 0 is not known.
    std::size_t move(int r0, int c0, int r, int c) const {
        if (r == r0 && c == c0) return 0;
        std::size_t best = cup_[r][c];
        if (r == 1 && c == 1) best = std::min(best, home_);
        if (r0 == 0) return best;
        if (r >= r0) best = std::min(best, cr_ + times(lf_, r - r0) + (c == 1 ? 0 : along(1, c)));
        return std::min(best, upDown(r0, r) + along(c0, c));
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

    std::size_t ech(int n) const { return ech_[n]; }
    std::size_t el() const { return el_; }
    std::size_t ed() const { return ed_; }
    std::size_t clear() const { return clear_; }

    // Rows top..bottom moved k rows up (down for k < 0) from the cursor at
    // (r0, c0), done in one of the columns `cols`: where the cursor may be
    // left, each with what it cost.
    std::vector<Pen> scroll(int r0, int c0, int top, int bottom, int k, const std::vector<int>& cols) const {
        const int n = std::abs(k);
        const int edge = k > 0 ? bottom : top;
        const std::size_t steps = k > 0 ? std::min(times(ind_, n), indn_[n]) : std::min(times(ri_, n), rin_[n]);
        const bool whole = top == 1 && bottom == Rows;
        // Lines deleted at one end and inserted at the other, any move between
        // them; none to insert where the region ends at the bottom row.
        const int del = k > 0 ? top : bottom - n + 1, ins = k > 0 ? bottom - n + 1 : top;
        std::vector<Pen> pens;
        // csr leaves the cursor home; the region may then be set back (home again).
        const std::size_t region = whole ? None : csr_[top][bottom] + move(1, 1, edge, 1) + steps;
        if (region < None) pens.push_back({1, 1, region + csr_[1][Rows]});
        for (int c : cols) {
            // No region to set for the whole screen: ind or ri at its own edge.
            if (whole) pens.push_back({edge, c, move(r0, c0, edge, c) + steps});
            else if (region < None) pens.push_back({edge, c, csr_[top][bottom] + move(1, 1, edge, c) + steps});
            if (k > 0 && bottom == Rows) pens.push_back({del, c, move(r0, c0, del, c) + dl_[n]});
            else if (k < 0 && bottom == Rows) pens.push_back({ins, c, move(r0, c0, ins, c) + il_[n]});
            else pens.push_back({ins, c, move(r0, c0, del, c) + dl_[n] + move(del, c, ins, c) + il_[n]});
        }
        return pens;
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
    bool erasesBlack_, wraps_;
    std::size_t home_, cr_, lf_, bs_, cuf1_, cuu1_, ind_, ri_, dl1_, il1_, el_, ed_, clear_;
    std::array<std::array<std::size_t, Cols + 1>, Rows + 1> cup_{};
    std::array<std::array<std::size_t, Rows + 1>, Rows + 1> csr_{};
    std::array<std::size_t, Rows + 1> vpa_{}, cud_{}, cuu_{}, indn_{}, rin_{}, dl_{}, il_{};
    std::array<std::size_t, Cols + 1> hpa_{}, cuf_{}, cub_{}, ech_{};
};

// Two cells written in one colour: the same change of colour, or none, brings
// either.
bool sameColour(const TermCell& a, const TermCell& b) { return a.fg == b.fg && a.bg == b.bg && a.bold == b.bold; }

// Where the cursor may be after the cells written so far, and the colour in force.
struct Writing {
    std::vector<Pen> pens;
    const TermCell* colour = nullptr;  // the pen; null where not known: the first colour is free
};

void relax(std::size_t& to, std::size_t cost) { to = std::min(to, cost); }

void keep(std::vector<Pen>& pens, Pen p) {
    for (Pen& q : pens)
        if (q.row == p.row && q.col == p.col) {
            q.cost = std::min(q.cost, p.cost);
            return;
        }
    pens.push_back(p);
}

// One pass over the rows from `start` (the screen after the optional first
// step) to `after`: the changed cells of colour `only` (all of them when
// null), and with `blanks` the blanks. Within a row, the cheapest path of the
// cursor over the cells to write and the erases that may cover blanks.
void pass(const Costs& k, const TermScreen& start, const TermScreen& after, Writing& w, const TermCell* only,
          bool blanks, int lastRow) {
    for (int i = 1; i <= Rows; ++i) {
        // Top to bottom, `lastRow` (if any) taken after the others.
        const int r = lastRow == 0 ? i : i == Rows ? lastRow : i < lastRow ? i : i + 1;
        std::array<bool, Cols + 2> need{}, blank{};
        bool any = false;
        for (int c = 1; c <= Cols; ++c) {
            const TermCell& cell = after.at(r, c);
            blank[c] = k.blank(cell);
            if (cell.looksLike(start.at(r, c))) continue;
            need[c] = blank[c] ? blanks : only == nullptr || sameColour(cell, *only);
            any = any || need[c];
        }
        if (!any) continue;
        // The colour changes follow the cells written, left to right.
        std::size_t colours = 0;
        for (int c = 1; c <= Cols; ++c) {
            if (!need[c] || blank[c]) continue;
            const TermCell& cell = after.at(r, c);
            if (w.colour != nullptr) colours += k.colour(*w.colour, cell);
            w.colour = &cell;
        }
        std::array<int, Cols + 2> nextNeed{}, blankStart{}, blankEnd{};
        std::array<bool, Cols + 2> blankToEnd{};
        nextNeed[Cols + 1] = Cols + 1;
        blankToEnd[Cols + 1] = true;
        for (int c = Cols; c >= 1; --c) {
            nextNeed[c] = need[c] ? c : nextNeed[c + 1];
            blankEnd[c] = blank[c] ? (c < Cols && blank[c + 1] ? blankEnd[c + 1] : c) : 0;
            blankToEnd[c] = blank[c] && blankToEnd[c + 1];
        }
        for (int c = 1; c <= Cols; ++c) blankStart[c] = blank[c] ? (c > 1 && blank[c - 1] ? blankStart[c - 1] : c) : 0;
        // The columns from which the next cell to write, n, can be begun: n,
        // or a blank left of it, from which an erase can start.
        auto from = [&](int low, int n) { return std::max(low, blank[n] ? blankStart[n] : n); };

        std::array<std::size_t, Cols + 2> at;
        at.fill(None);
        const int first = nextNeed[1];
        for (int x = from(1, first); x <= first; ++x)
            for (const Pen& p : w.pens) relax(at[x], p.cost + k.move(p.row, p.col, r, x));
        std::vector<Pen> out;
        for (int c = 1; c <= Cols; ++c) {
            const std::size_t cost = at[c];
            if (cost >= None) continue;
            const int n = nextNeed[c];
            if (n > Cols) {
                keep(out, {r, c, cost});
                continue;
            }
            if (blank[c]) {
                if (blankToEnd[c] && k.el() < None) keep(out, {r, c, cost + k.el()});
                for (int e = c; e <= blankEnd[c] && k.ech(1) < None; ++e) {
                    if (!need[e] || (e < blankEnd[c] && need[e + 1])) continue;
                    const std::size_t erased = cost + k.ech(e - c + 1);
                    const int n2 = nextNeed[e + 1];
                    if (n2 > Cols) {
                        keep(out, {r, c, erased});
                        continue;
                    }
                    for (int x = from(e + 1, n2); x <= n2; ++x) relax(at[x], erased + k.move(r, c, r, x));
                }
            }
            if (n > c) {
                for (int x = from(c + 1, n); x <= n; ++x) relax(at[x], cost + k.move(r, c, r, x));
                continue;
            }
            const std::size_t written = cost + (blank[c] ? 1 : utf8Bytes(after.at(r, c).ch));
            if (c < Cols) {
                relax(at[c + 1], written);
            } else {
                keep(out, {r, Cols, written});
                if (k.wraps() && r < Rows) keep(out, {r + 1, 1, written});
            }
        }
        for (Pen& p : out) p.cost += colours;
        w.pens = std::move(out);
    }
}

// From `start` to `after`, with the cursor at `pen` to begin with: the
// cheaper of writing row by row and colour by colour (blanks and erases with
// the first colour).
std::size_t cellsCost(const Costs& k, const TermScreen& start, const TermScreen& after, const std::vector<Pen>& pens,
                      const TermCell* pen) {
    auto finish = [&](const Writing& w) {
        std::size_t best = None;
        // Where a terminal cannot hide the cursor, where it ends is not known to matter.
        const bool place = after.cursorVisible && k.canHide();
        for (const Pen& p : w.pens)
            best = std::min(best, p.cost + (place ? k.move(p.row, p.col, after.cursorRow, after.cursorCol) : 0));
        return best;
    };
    // The rows top to bottom, or with the cursor's row last, where it is to end.
    std::vector<int> lastRows = {0};
    if (after.cursorVisible && after.cursorRow >= 1 && after.cursorRow < Rows) lastRows.push_back(after.cursorRow);
    std::size_t best = None;
    for (int last : lastRows) {
        Writing rows{pens, pen};
        pass(k, start, after, rows, nullptr, true, last);
        best = std::min(best, finish(rows));
    }
    std::vector<const TermCell*> colours;
    for (int r = 1; r <= Rows; ++r) {
        for (int c = 1; c <= Cols; ++c) {
            const TermCell& cell = after.at(r, c);
            if (k.blank(cell) || cell.looksLike(start.at(r, c))) continue;
            if (std::none_of(colours.begin(), colours.end(), [&](const TermCell* x) { return sameColour(*x, cell); }))
                colours.push_back(&cell);
        }
    }
    // Any colour may go first (the one in force, say), with the blanks.
    for (std::size_t first = 0; colours.size() >= 2 && first < colours.size(); ++first) {
        std::vector<const TermCell*> order = colours;
        std::rotate(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(first),
                    order.begin() + static_cast<std::ptrdiff_t>(first) + 1);
        for (int last : lastRows) {
            Writing each{pens, pen};
            for (std::size_t i = 0; i < order.size(); ++i) pass(k, start, after, each, order[i], i == 0, last);
            best = std::min(best, finish(each));
        }
    }
    return best;
}

// What no way of writing can go below: a byte for each cell that must change
// and is not blank.
std::size_t inkToWrite(const Costs& k, const TermScreen& start, const TermScreen& after) {
    std::size_t n = 0;
    for (int i = 0; i < Rows * Cols; ++i)
        if (!k.blank(after.cells[i]) && !after.cells[i].looksLike(start.cells[i])) ++n;
    return n;
}

TermScreen blankFrom(TermScreen s, int row, int col, const TermCell& fill) {
    for (int i = (row - 1) * Cols + (col - 1); i < Rows * Cols; ++i) s.cells[i] = fill;
    return s;
}

// Rows top..bottom moved up k rows (down for k < 0), rows of `fill` coming in.
TermScreen scrolled(const TermScreen& s, int top, int bottom, int k, const TermCell& fill) {
    TermScreen out = s;
    for (int r = top; r <= bottom; ++r)
        for (int c = 1; c <= Cols; ++c) out.at(r, c) = r + k >= top && r + k <= bottom ? s.at(r + k, c) : fill;
    return out;
}

bool rowLooksLike(const TermScreen& a, int ra, const TermScreen& b, int rb) {
    for (int c = 1; c <= Cols; ++c)
        if (!a.at(ra, c).looksLike(b.at(rb, c))) return false;
    return true;
}

// The scrolls worth trying (top, bottom, k): every one of rows 1-24 and of
// the whole screen, and the regions over which rows of `after` are rows of
// `before` moved, or that would come in as rows of blanks.
std::set<std::tuple<int, int, int>> scrollsToTry(const Costs& k, const TermScreen& before, const TermScreen& after) {
    std::set<std::tuple<int, int, int>> out;
    for (int n = 1; n < Rows; ++n) {
        for (int sign : {1, -1}) {
            if (n < Rows - 1) out.insert({1, Rows - 1, sign * n});
            out.insert({1, Rows, sign * n});
        }
    }
    auto add = [&](int top, int bottom, int kk) {
        top = std::max(top, 1), bottom = std::min(bottom, Rows);
        if (bottom > top && std::abs(kk) <= bottom - top + 1) out.insert({top, bottom, kk});
    };
    const TermCell fill = k.erased();
    auto blankRow = [&](const TermScreen& s, int r) {
        for (int c = 1; c <= Cols; ++c)
            if (!s.at(r, c).looksLike(fill)) return false;
        return true;
    };
    for (int kk = -(Rows - 1); kk < Rows; ++kk) {
        if (kk == 0) continue;
        std::vector<std::pair<int, int>> runs;
        for (int r = 1; r <= Rows; ++r) {
            const int src = r + kk;
            const bool moved = src >= 1 && src <= Rows && !blankRow(after, r) && rowLooksLike(after, r, before, src) &&
                               !rowLooksLike(after, r, before, r);
            if (!moved) continue;
            if (!runs.empty() && runs.back().second == r - 1) runs.back().second = r;
            else runs.push_back({r, r});
        }
        if (runs.empty()) continue;
        runs.push_back({runs.front().first, runs.back().second});  // the span of them all
        // A band of moved rows may reach over rows that look the same where
        // they are and moved (blanks on black, say): a region may begin or
        // end anywhere among them, its rows coming in where the new text goes.
        for (int r = 1; r <= Rows;) {
            auto fits = [&](int row) {
                const int src = row + kk;
                return src >= 1 && src <= Rows && rowLooksLike(after, row, before, src);
            };
            if (!fits(r)) {
                ++r;
                continue;
            }
            int b = r;
            while (b < Rows && fits(b + 1)) ++b;
            const bool moves = std::any_of(runs.begin(), runs.end(),
                                           [&](const std::pair<int, int>& m) { return m.first >= r && m.second <= b; });
            if (moves) {
                if (kk > 0) {
                    for (int bottom : {b + kk, Rows - 1, Rows}) add(r, bottom, kk);
                } else {
                    for (int bottom : {b, Rows - 1, Rows}) add(r + kk, bottom, kk);
                }
            }
            r = b + 1;
        }
        for (auto [a, b] : runs) {
            if (kk > 0) {
                int bottom = b + kk;
                add(a, bottom, kk);
                while (bottom < Rows && blankRow(after, bottom + 1)) ++bottom;
                add(a, bottom, kk);
                add(a, Rows - 1, kk);
                add(a, Rows, kk);
            } else {
                add(a + kk, b, kk);
                add(a + kk, Rows - 1, kk);
                add(a + kk, Rows, kk);
                add(1, b, kk);
            }
        }
    }
    // Any region whose rows, moved, leave fewer cells to change than in place:
    // rows alike but not the same are worth moving too. Where erases leave
    // black, blanks are cheap to make either way: only the others counted.
    auto ink = [&](const TermCell& c) { return k.el() >= None || !k.blank(c); };
    std::array<std::array<int, Rows + 1>, Rows + 1> differ{};  // [row of after][row of before]
    for (int r = 1; r <= Rows; ++r)
        for (int src = 1; src <= Rows; ++src)
            for (int c = 1; c <= Cols; ++c) differ[r][src] += ink(after.at(r, c)) && !after.at(r, c).looksLike(before.at(src, c));
    std::array<int, Rows + 1> fillDiffer{};
    for (int r = 1; r <= Rows; ++r)
        for (int c = 1; c <= Cols; ++c) fillDiffer[r] += ink(after.at(r, c)) && !after.at(r, c).looksLike(fill);
    for (int top = 1; top <= Rows; ++top) {
        for (int bottom = top + 1; bottom <= Rows; ++bottom) {
            for (int kk = -(bottom - top); kk <= bottom - top; ++kk) {
                if (kk == 0) continue;
                int moved = 0, kept = 0;
                for (int r = top; r <= bottom; ++r) {
                    kept += differ[r][r];
                    moved += r + kk >= top && r + kk <= bottom ? differ[r][r + kk] : fillDiffer[r];
                }
                if (moved < kept) out.insert({top, bottom, kk});
            }
        }
    }
    // Rows that become blank, the whole of them scrolled out.
    for (int r = 1; r <= Rows;) {
        if (!blankRow(after, r) || blankRow(before, r)) {
            ++r;
            continue;
        }
        int b = r;
        while (b < Rows && blankRow(after, b + 1)) ++b;
        for (int top = r; top <= b; ++top) add(top, b, b - top + 1);
        r = b + 1;
    }
    return out;
}

}  // namespace

std::size_t lowerBound(const plat::vt::Terminal& terminal, const TermScreen& before, const TermScreen& after,
                       int bells, const TermCell* pen) {
    const Costs k(terminal);
    const int r0 = before.cursorRow, c0 = before.cursorCol;
    // At the last column, where the entry wraps, the cursor may wait to wrap:
    // the next row's first cell is then reached for nothing.
    std::vector<Pen> at = {{r0, c0, 0}};
    if (c0 == Cols && r0 >= 1 && r0 < Rows && k.wraps()) at.push_back({r0 + 1, 1, 0});
    std::size_t best = cellsCost(k, before, after, at, pen);
    // A start worth working out only where it could beat the best so far.
    auto tryFrom = [&](const TermScreen& start, std::vector<Pen> pens) {
        std::size_t least = None;
        for (const Pen& p : pens) least = std::min(least, p.cost);
        if (least >= None || least + inkToWrite(k, start, after) >= best) return;
        best = std::min(best, cellsCost(k, start, after, pens, pen));
    };
    const std::size_t all = std::min(k.clear(), k.move(r0, c0, 1, 1) + k.ed());
    if (all < None) tryFrom(blankFrom(before, 1, 1, k.erased()), {{1, 1, all}});
    if (k.ed() < None) {
        for (int row = 1; row <= Rows; ++row) {
            int tail = Cols + 1;
            while (tail > 1 && k.blank(after.at(row, tail - 1))) --tail;
            for (int col : {1, tail}) {
                if (col > Cols || (row == 1 && col == 1)) continue;
                tryFrom(blankFrom(before, row, col, k.erased()), {{row, col, k.move(r0, c0, row, col) + k.ed()}});
            }
        }
    }
    for (auto [top, bottom, n] : scrollsToTry(k, before, after)) {
        const TermScreen start = scrolled(before, top, bottom, n, k.erased());
        // The scroll done where the writing after it begins: the first change
        // of some row, or where the cursor was, or the first column.
        std::vector<int> cols = {1};
        if (c0 > 1) cols.push_back(c0);
        for (int r = 1; r <= Rows; ++r) {
            int c = 1;
            while (c <= Cols && after.at(r, c).looksLike(start.at(r, c))) ++c;
            if (c <= Cols && std::find(cols.begin(), cols.end(), c) == cols.end()) cols.push_back(c);
        }
        tryFrom(start, k.scroll(r0, c0, top, bottom, n, cols));
    }
    if (before.cursorVisible != after.cursorVisible) best += k.cursorMode(after.cursorVisible);
    return best + static_cast<std::size_t>(bells) * k.bell();
}

}  // namespace bench
