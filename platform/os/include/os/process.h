#pragma once
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "os/descriptor.h"

namespace plat {

// The paths a program is looked for at, in order. A name with a slash is
// taken as it stands; a bare name is looked up in each element of path
// (PATH's value). An empty element, or an empty path, never stands for the
// current folder; with no PATH at all the system's default path is used.
std::vector<std::string> programCandidates(const std::string& program,
                                           const std::optional<std::string>& path);

// Why a program did not start.
struct StartResult {
    bool found;  // false: no such program on any candidate path
    int error;   // when found: the errno of the failed start
};

// Replaces this process with the named program, passing no arguments, with
// the signals of waysOut::defaultInStartedPrograms at their defaults. Returns
// only when it did not happen.
StartResult execProgram(const std::string& program);

// Where a started program's standard streams go: a descriptor of this
// process, or -1 for /dev/null.
struct ChildStreams {
    int in = -1;
    int out = -1;
    int err = -1;
};

// A program this one started, until it is waited for. It finds the signals
// of waysOut::defaultInStartedPrograms at their defaults and none blocked,
// and leads a process group of its own, which every way out of this process
// ends (endChildPrograms) while it runs, and which ends with it: what is left
// of the group once it has been waited for is ended as end() ends it (a
// program it started that should outlive it leaves the group, as a daemon
// does with setsid).
class ChildProgram {
public:
    ChildProgram() = default;
    // Starts words[0], looked for as execProgram looks for a program, with
    // words as its arguments and this process's environment, in which each
    // "NAME=VALUE" of settings replaces NAME. Check running().
    static ChildProgram start(const std::vector<std::string>& words, const ChildStreams& streams,
                              const std::vector<std::string>& settings = {});

    ChildProgram(ChildProgram&& other) noexcept;
    ChildProgram& operator=(ChildProgram&& other) noexcept;
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;
    ~ChildProgram();  // waits for it

    bool running() const { return pid_ > 0; }
    // Why start failed.
    const StartResult& failure() const { return failure_; }
    // Waits for its end, then ends what is left of its group: the wait
    // status, or -1 when it could not be had.
    int wait();
    // Whether it has ended, without waiting or reaping it.
    bool ended() const;
    // A descriptor that polls readable once it has ended; -1 when the system
    // gives none (then ended() must be asked from time to time).
    int endedFd() const { return endedFd_.get(); }
    // Ends its process group: SIGTERM, and SIGKILL for what is left after
    // grace; then waits for it. The wait status, as wait() gives it.
    int end(std::chrono::milliseconds grace = EndGrace);

    // How long a started program has to go after SIGTERM before SIGKILL.
    static constexpr std::chrono::milliseconds EndGrace{500};

private:
    pid_t pid_ = -1;
    Descriptor endedFd_;  // a pidfd
    StartResult failure_{false, 0};
};

// Ends the process groups of the started programs still running: SIGTERM,
// then SIGKILL once they have ended or ChildProgram::EndGrace has passed;
// async-signal-safe.
void endChildPrograms() noexcept;

}  // namespace plat
