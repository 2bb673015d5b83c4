/*
 * Keeps the paths of temporary files in fixed storage, so that removeAll can run in a signal
 * handler without allocating or locking.
 */
#include "platform/temporary_files.h"

#include <climits>
#include <csignal>
#include <cstring>

#include <unistd.h>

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
    // A path of PATH_MAX bytes would leave no room for its closing zero.
    if (path.size() >= PATH_MAX) return false;
    for (Slot& slot : slots_) {
        if (slot.used) continue;
        std::memcpy(slot.path, path.c_str(), path.size() + 1);
        // Set last, because removeAll goes by used alone and needs a whole path.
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

Held::Held() {
    sigset_t all;
    sigfillset(&all);
    // The old mask is kept, so an inner Held leaves signals blocked until the outer one ends.
    sigprocmask(SIG_BLOCK, &all, &saved_);
}

Held::~Held() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }

}  // namespace plat::temporaryFiles
