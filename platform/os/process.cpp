#include "os/process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "os/ways_out.h"

namespace plat {

namespace {

std::string defaultPath() {
    std::string path(256, '\0');
    size_t n = confstr(_CS_PATH, path.data(), path.size());
    if (n == 0) return "/bin:/usr/bin";
    if (n > path.size()) {
        path.resize(n);
        confstr(_CS_PATH, path.data(), path.size());
    }
    path.resize(n - 1);
    return path;
}

}  // namespace

std::vector<std::string> programCandidates(const std::string& program,
                                           const std::optional<std::string>& path) {
    if (program.empty()) return {};
    if (program.find('/') != std::string::npos) return {program};
    const std::string dirs = path ? *path : defaultPath();
    std::vector<std::string> out;
    for (size_t at = 0; at <= dirs.size();) {
        size_t end = dirs.find(':', at);
        if (end == std::string::npos) end = dirs.size();
        if (end > at) {
            std::string dir = dirs.substr(at, end - at);
            if (dir.back() != '/') dir += '/';
            out.push_back(dir + program);
        }
        at = end + 1;
    }
    return out;
}

namespace {

// The signals the next program must find at their defaults, for as long as
// this one tries to become it.
class StartedProgramSignals {
public:
    StartedProgramSignals() {
        for (int sig = 1; sig < NSIG; ++sig)
            if (sigismember(&waysOut::defaultInStartedPrograms(), sig) == 1) saved_[sig] = std::signal(sig, SIG_DFL);
    }
    ~StartedProgramSignals() {
        for (int sig = 1; sig < NSIG; ++sig)
            if (sigismember(&waysOut::defaultInStartedPrograms(), sig) == 1) std::signal(sig, saved_[sig]);
    }
    StartedProgramSignals(const StartedProgramSignals&) = delete;
    StartedProgramSignals& operator=(const StartedProgramSignals&) = delete;

private:
    sighandler_t saved_[NSIG] = {};
};

}  // namespace

StartResult execProgram(const std::string& program) {
    const StartedProgramSignals defaults;
    const char* path = std::getenv("PATH");
    StartResult result{false, ENOENT};
    for (const std::string& candidate :
         programCandidates(program, path ? std::optional<std::string>(path) : std::nullopt)) {
        struct stat st {};
        if (::stat(candidate.c_str(), &st) != 0) continue;  // not here
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        execv(candidate.c_str(), argv);
        int error = errno;
        if (error == ENOEXEC) {
            // No interpreter line: a shell script, as the shell itself would run it.
            char* shArgv[] = {const_cast<char*>("sh"), const_cast<char*>(candidate.c_str()), nullptr};
            execv("/bin/sh", shArgv);
        }
        // Found, but it would not start: say why, unless a later one starts.
        if (!result.found) result = {true, error};
    }
    return result;
}

}  // namespace plat
