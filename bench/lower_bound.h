#pragma once
#include <cstddef>

#include "term/vt.h"
#include "term_screen.h"

namespace bench {

// The fewest bytes any program could send to take a terminal from `before` to
// `after` (with `bells` bells) in the controls of the terminal's entry,
// counted as:
//  - the UTF-8 of every cell whose character or colour must change; a run of
//    cells that become blank costs at most an ech, and a row's blank end (its
//    unchanged cells included) at most an el, where the entry has them and
//    erases leave black (bce, or no colours at all); else blanks are written;
//  - the cheapest cursor move to each run of changed cells from where the last
//    one ended: rewriting the unchanged columns between (1 byte each), or the
//    shortest of the entry's moves (cup, home, cr and cud1, cuf1, cuf, cub1,
//    cub, cud, cuu1, cuu, hpa, vpa);
//  - the entry's cheapest change of colour between the cells written (setaf;
//    bold and sgr0 for bright colours on 8), the first colour free, the
//    cells written row by row or colour by colour, whichever is cheaper;
//  - before all that, optionally one of: an erase of the whole screen (clear,
//    or ed from home), an erase from the start of some row to the end (ed and
//    the move there), where erases leave black; or a scroll of rows 1-24 up
//    or down by k rows, by the cheapest the entry has (csr around ind, indn,
//    ri or rin at the region's edge, or dl and il);
//  - the move to the final cursor position (where the entry can hide the
//    cursor: elsewhere where it ends does not show whether it matters),
//    civis or cnorm to hide or show the cursor, bel per bell.
// The least over the optional starts.
std::size_t lowerBound(const plat::vt::Terminal& terminal, const TermScreen& before, const TermScreen& after,
                       int bells);

}  // namespace bench
