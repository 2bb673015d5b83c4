#pragma once
// The temporary files of saves under way, so that a way out that skips the
// program's own clean-up (a terminating signal, std::terminate) can still
// remove them.
#include <csignal>
#include <string>

namespace plat::temporaryFiles {

// Registers path before the file is made; false when the registry is full, and
// then the caller goes on without it. Call with signals blocked (see Held).
bool add(const std::string& path);
// Forgets path once the file is renamed or removed.
void forget(const std::string& path);
// Removes every registered file. Async-signal-safe.
void removeAll() noexcept;

// Blocks the catchable signals while the file system and the registry are
// changed together, so that a handler never sees one without the other.
class Held {
public:
    Held();
    ~Held();
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

private:
    sigset_t saved_;
};

}  // namespace plat::temporaryFiles
