/*
 * Chooses between line output and the full screen, consulting the terminal's description last.
 */
#include "term/display.h"

#include <cstdlib>
#include <unistd.h>

#include "term/vt.h"

namespace plat {

bool placesCursor(const char* term) { return vt::Terminal::describe(term).canAddressCursor(); }

bool showsLines(int outFd, bool asked) {
    // isatty also returns 0 on error, so an invalid descriptor gets lines.
    return asked || isatty(outFd) == 0 || !placesCursor(std::getenv("TERM"));
}

}  // namespace plat
