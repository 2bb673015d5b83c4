#pragma once
#include <cstddef>

#include "term_screen.h"

namespace bench {

// The fewest bytes any program could send to take a terminal from `before` to
// `after` (with `bells` bells), counted as:
//  - the UTF-8 of every cell whose character or colour must change; a run of
//    cells that become blank costs at most 3 bytes (an erase, ECH), and so
//    does a row's blank end (EL), unchanged cells in it included;
//  - the cheapest cursor move to each run of changed cells from where the last
//    one ended: rewriting the unchanged columns between (1 byte each), BS,
//    CR LF, LF, CUF, CUB or CUP, whichever is shortest;
//  - one SGR (5 bytes, as ESC [ 9 3 m) per change of colour between the cells
//    written, the first colour free;
//  - before all that, optionally one of: an erase of the whole screen (4 bytes),
//    an erase from the start of some row to the end (3 bytes and the move
//    there), or a scroll of rows 1-24 up or down by k rows (min(k, 4) bytes);
//  - the move to the final cursor position, 6 bytes to show or hide the
//    cursor, 1 byte per bell.
// The least over the optional starts.
std::size_t lowerBound(const TermScreen& before, const TermScreen& after, int bells);

}  // namespace bench
