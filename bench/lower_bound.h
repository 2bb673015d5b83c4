#pragma once
#include <cstddef>

#include "term/vt.h"
#include "term_screen.h"

namespace bench {

// The fewest bytes any program could send to take a terminal from `before` to
// `after` (with `bells` bells) in the controls of the terminal's entry,
// counted as:
//  - the UTF-8 of every cell whose character or colour must change (a blank
//    written as a space); where the entry has them and erases leave black
//    (bce, or no colours at all), an ech over any run of cells that end
//    blank, and an el from any column past which the row ends blank, changed
//    or not: an erase may start left of a change;
//  - the cheapest cursor move to each cell written or erase from where the
//    cursor is: rewriting the cells between (1 byte each), the shortest of the
//    entry's moves (cup, home, cr and cud1, cuf1, cuf, cub1, cub, cud, cuu1,
//    cuu, hpa, vpa), or a move down or up followed by one along the row;
//    after the last column of a row, where the entry can wrap, the next row's
//    first cell is reached for nothing (from a cursor that starts there too:
//    it may be waiting to wrap);
//  - the entry's cheapest change of colour between the cells written (setaf;
//    bold and sgr0 for bright colours on 8), from the pen the terminal has to
//    begin with (`pen`; where it is not known, the first colour free), the
//    cells written row by row or colour by colour (any colour first),
//    whichever is cheaper;
//  - before all that, optionally one of: an erase of the whole screen (clear,
//    or ed from home), an erase from any row and column to the end (ed and
//    the move there), where erases leave black; or a scroll of any rows up
//    or down by k rows, by the cheapest the entry has (csr around ind, indn,
//    ri or rin at the region's edge, none needed for the whole screen, the
//    region set back or not, or dl and il at any row, any move between
//    them), done in the column where the writing after it begins;
//  - the move to the final cursor position (where the entry can hide the
//    cursor: elsewhere where it ends does not show whether it matters),
//    civis or cnorm to hide or show the cursor, bel per bell.
// The least over the optional starts, the cursor's path through each row the
// cheapest of all, the rows taken top to bottom or with the row the cursor
// ends on taken last. The scrolls tried are those over which rows of `after`
// are rows of `before` moved, reaching over rows that look the same moved and
// in place, those whose rows moved leave fewer cells to change (only those not
// blank where erases leave black), and those that bring in rows of blanks.
std::size_t lowerBound(const plat::vt::Terminal& terminal, const TermScreen& before, const TermScreen& after,
                       int bells, const TermCell* pen = nullptr);

}  // namespace bench
