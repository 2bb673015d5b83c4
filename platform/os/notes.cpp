#include "os/notes.h"

#include <csignal>
#include <string>

#include <unistd.h>

#include "os/ways_out.h"
#include "os/write_all.h"

namespace plat {

namespace {

// Changed with signals held, so that the way-out hook never finds them half
// changed.
volatile std::sig_atomic_t holding = 0;
std::string held;

// Writes what is held once; async-signal-safe.
void writeHeld() noexcept {
    if (!holding) return;
    holding = 0;
    writeAll(STDERR_FILENO, std::string_view(held.data(), held.size()));
}

}  // namespace

void note(std::string_view text) {
    const SignalsHeld signals;
    if (holding)
        held += text;
    else
        writeAll(STDERR_FILENO, text);
}

void holdNotes() {
    waysOut::addHook(writeHeld);
    const SignalsHeld signals;
    holding = 1;
}

bool haveNotes() { return !held.empty(); }

void releaseNotes() {
    const SignalsHeld signals;
    writeHeld();
    held.clear();
}

}  // namespace plat
