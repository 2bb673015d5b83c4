#include "os/notes.h"

#include <string>

#include <unistd.h>

#include "os/write_all.h"

namespace plat {

namespace {
bool holding = false;
std::string held;
}  // namespace

void note(std::string_view text) {
    if (holding)
        held += text;
    else
        writeAll(STDERR_FILENO, text);
}

void holdNotes() { holding = true; }

bool haveNotes() { return !held.empty(); }

void releaseNotes() {
    holding = false;
    writeAll(STDERR_FILENO, held);
    held.clear();
}

}  // namespace plat
