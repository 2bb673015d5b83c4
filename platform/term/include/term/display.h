#pragma once
// How the program is shown: the full screen, or lines (term/line_console.h).
#include "term/vt.h"

namespace plat {

// Whether the terminal TERM names can place the cursor, by its description
// (term/vt.h): "dumb" cannot, nor an entry of the terminfo database without
// cursor addressing (cup), nor a hard-copy one. No TERM, or a name the
// database lacks, counts as able: the plain set places the cursor.
bool placesCursor(const char* term);

// Lines instead of the full screen: asked for, output that is not a
// terminal, or a terminal (by its description) that cannot place the cursor.
bool showsLines(int outFd, bool asked, const vt::Terminal& terminal);

}  // namespace plat
