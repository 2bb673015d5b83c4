#pragma once
// The temporary files of replacements under way (replacement_file.h), so that
// a way out that skips the program's own clean-up (a terminating signal,
// std::terminate) can still remove them: the first file registered adds
// removeAll to the hooks of waysOut.
#include <string>

namespace plat::temporaryFiles {

// Registers path before the file is made; false when the registry is full, and
// then the caller goes on without it. Call with signals held (SignalsHeld).
bool add(const std::string& path);
// Forgets path once the file is renamed or removed.
void forget(const std::string& path);
// Removes every registered file. Async-signal-safe.
void removeAll() noexcept;

}  // namespace plat::temporaryFiles
