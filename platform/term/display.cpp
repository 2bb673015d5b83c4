/*
 * Picks full screen or lines from the terminal's description and output.
 */
#include "term/display.h"

#include <unistd.h>

namespace plat {

bool placesCursor(const char* term) { return vt::Terminal::describe(term).canAddressCursor(); }

bool showsLines(int outFd, bool asked, const vt::Terminal& terminal) {
    // isatty also gives 0 on a bad descriptor, hence lines.
    return asked || isatty(outFd) == 0 || !terminal.canAddressCursor();
}

}  // namespace plat
