#pragma once
// The user's folder for what programs keep between runs, as the XDG base
// directories name it: $XDG_STATE_HOME, by default ~/.local/state.
#include <optional>
#include <string>
#include <string_view>

namespace plat {

// The folder, with no slash at its end; nullopt when the user has no home
// folder. A relative XDG_STATE_HOME counts as unset, as the XDG rules say.
std::optional<std::string> stateHome();

// Makes the folders that hold the file at path, one by one, new ones for the
// user alone; 0 or the errno of the one that could not be made.
// Async-signal-safe (paths up to PATH_MAX).
int makeFoldersFor(std::string_view path) noexcept;

}  // namespace plat
