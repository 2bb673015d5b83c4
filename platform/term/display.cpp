#include "term/display.h"

#include <cstdlib>
#include <string_view>
#include <unistd.h>

// Last: terminfo's header defines many short names as macros.
#include <term.h>

namespace plat {

bool placesCursor(const char* term) {
    if (term == nullptr || *term == '\0') return true;
    if (std::string_view(term) == "dumb") return false;
    int found = 0;
    if (setupterm(term, -1, &found) != 0) return true;  // not in the database, or no database
    const char* cup = tigetstr("cup");
    const bool addressing = cup != nullptr && cup != reinterpret_cast<char*>(-1);
    del_curterm(cur_term);
    return addressing;
}

bool showsLines(int outFd, bool asked) {
    return asked || isatty(outFd) == 0 || !placesCursor(std::getenv("TERM"));
}

}  // namespace plat
