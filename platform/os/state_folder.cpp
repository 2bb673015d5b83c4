/*
 * Finds the user's state folder from the environment or the password database, and separately
 * makes the parent folders of a path.
 */
#include "os/state_folder.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

std::optional<std::string> stateHome() {
    std::string base;
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && state[0] == '/') {
        base = state;
    } else {
        const char* home = std::getenv("HOME");
        // An unset or relative HOME falls back to the password database; without an absolute path
        // there either, the result is nullopt.
        if (!home || home[0] != '/') {
            const passwd* user = ::getpwuid(::getuid());
            home = user ? user->pw_dir : nullptr;
        }
        if (!home || home[0] != '/') return std::nullopt;
        base = std::string(home) + "/.local/state";
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base;
}

int makeFoldersFor(std::string_view path) noexcept {
    char folder[PATH_MAX];
    if (path.size() >= sizeof folder) return ENAMETOOLONG;
    // Starting at 1 skips the root slash: "/a/b/c" makes "/a", then "/a/b", and leaves c, the
    // file, alone.
    for (std::size_t slash = path.find('/', 1); slash != std::string_view::npos; slash = path.find('/', slash + 1)) {
        path.copy(folder, slash);
        folder[slash] = '\0';
        if (::mkdir(folder, 0700) < 0 && errno != EEXIST) return errno;
    }
    return 0;
}

}  // namespace plat
