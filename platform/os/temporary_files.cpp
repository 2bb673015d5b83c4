/*
 * Keeps the paths in a fixed array, so that removeAll can walk it from a signal handler without
 * allocating or locking.
 */
#include "os/temporary_files.h"

#include <climits>
#include <csignal>
#include <cstring>

#include <unistd.h>

#include "os/ways_out.h"

namespace plat::temporaryFiles {

namespace {

constexpr int Slots = 8;

struct Slot {
    volatile std::sig_atomic_t used = 0;
    char path[PATH_MAX] = {};
};
Slot slots_[Slots];

}  // namespace

bool add(const std::string& path) {
    waysOut::addHook(removeAll);
    // The slot must hold the terminating null as well.
    if (path.size() >= PATH_MAX) return false;
    for (Slot& slot : slots_) {
        if (slot.used) continue;
        // The path is copied before used is set, so a slot marked used holds a whole path.
        std::memcpy(slot.path, path.c_str(), path.size() + 1);
        slot.used = 1;
        return true;
    }
    return false;
}

void forget(const std::string& path) {
    for (Slot& slot : slots_)
        if (slot.used && path == slot.path) slot.used = 0;
}

void removeAll() noexcept {
    for (Slot& slot : slots_) {
        if (!slot.used) continue;
        ::unlink(slot.path);
        slot.used = 0;
    }
}

}  // namespace plat::temporaryFiles
