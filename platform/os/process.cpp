#include "os/process.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <ctime>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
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

// Tries each candidate path of words[0] that exists with attempt(path, argv),
// which gives 0 once the program runs or the errno of its failure. A file
// without an interpreter line is run by /bin/sh, as the shell would run it.
template <class Attempt>
StartResult startFirstFound(const std::vector<std::string>& words, Attempt attempt) {
    if (words.empty()) return {false, ENOENT};
    std::vector<char*> argv;
    for (const auto& word : words) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    const char* path = std::getenv("PATH");
    StartResult result{false, ENOENT};
    for (std::string& candidate :
         programCandidates(words.front(), path ? std::optional<std::string>(path) : std::nullopt)) {
        struct stat st {};
        if (::stat(candidate.c_str(), &st) != 0) continue;  // not here
        int error = attempt(candidate.c_str(), argv.data());
        if (error == 0) return {true, 0};
        if (error == ENOEXEC) {
            std::vector<char*> shArgv = {const_cast<char*>("sh"), candidate.data()};
            shArgv.insert(shArgv.end(), argv.begin() + 1, argv.end());
            if (attempt("/bin/sh", shArgv.data()) == 0) return {true, 0};
        }
        // Found, but it would not start: say why, unless a later one starts.
        if (!result.found) result = {true, error};
    }
    return result;
}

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

// The started programs running now, for endChildPrograms.
std::atomic<pid_t> running[4];
static_assert(std::atomic<pid_t>::is_always_lock_free);

// Whether the program has ended, left for its wait to reap; async-signal-safe.
bool hasEnded(pid_t pid) {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == pid;
}

// The signal to the program's process group, or to the program alone when it
// has left its group; async-signal-safe.
void signalGroup(pid_t pid, int sig) {
    if (::kill(-pid, sig) != 0 && errno == ESRCH) ::kill(pid, sig);
}

std::int64_t millisecondsNow() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// What is left of the process group of a program that has ended and been
// reaped: SIGTERM, and SIGKILL for what is still there after grace. While a
// member is left, the group's number is not given to another process.
void endLeftovers(pid_t group, std::chrono::milliseconds grace) {
    if (::kill(-group, SIGTERM) != 0) return;  // nothing left
    for (const std::int64_t until = millisecondsNow() + grace.count(); millisecondsNow() < until;) {
        if (::kill(-group, 0) != 0) return;
        ::poll(nullptr, 0, 10);
    }
    ::kill(-group, SIGKILL);
}

// This process's environment with each NAME=VALUE of settings in place of NAME.
std::vector<char*> environmentWith(const std::vector<std::string>& settings) {
    std::vector<char*> env;
    for (char** e = environ; *e; ++e) {
        const std::string_view entry(*e);
        bool replaced = false;
        for (const std::string& setting : settings) {
            const std::size_t eq = setting.find('=');
            if (entry.size() > eq && entry.substr(0, eq + 1) == std::string_view(setting).substr(0, eq + 1)) replaced = true;
        }
        if (!replaced) env.push_back(*e);
    }
    for (const std::string& setting : settings) env.push_back(const_cast<char*>(setting.c_str()));
    env.push_back(nullptr);
    return env;
}

void track(pid_t pid) {
    waysOut::addHook(endChildPrograms);
    for (auto& slot : running) {
        pid_t free = 0;
        if (slot.compare_exchange_strong(free, pid)) return;
    }
}

void untrack(pid_t pid) {
    for (auto& slot : running) {
        pid_t mine = pid;
        if (slot.compare_exchange_strong(mine, 0)) return;
    }
}

// How a started program's standard streams and signals are set up.
class SpawnSetup {
public:
    explicit SpawnSetup(const ChildStreams& streams) {
        posix_spawn_file_actions_init(&actions_);
        wire(streams.in, 0, O_RDONLY);
        wire(streams.out, 1, O_WRONLY);
        wire(streams.err, 2, O_WRONLY);
        posix_spawnattr_init(&attr_);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attr_, &none);
        posix_spawnattr_setsigdefault(&attr_, &waysOut::defaultInStartedPrograms());
        // A group of its own, so that ending it ends what it started too.
        posix_spawnattr_setpgroup(&attr_, 0);
        posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions_);
        posix_spawnattr_destroy(&attr_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    const posix_spawn_file_actions_t* actions() const { return &actions_; }
    const posix_spawnattr_t* attr() const { return &attr_; }

private:
    void wire(int fd, int stream, int nullMode) {
        if (fd >= 0)
            posix_spawn_file_actions_adddup2(&actions_, fd, stream);
        else
            posix_spawn_file_actions_addopen(&actions_, stream, "/dev/null", nullMode, 0);
    }

    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attr_;
};

}  // namespace

StartResult execProgram(const std::string& program) {
    const StartedProgramSignals defaults;
    return startFirstFound({program}, [](const char* path, char* const* argv) {
        ::execv(path, argv);
        return errno;
    });
}

ChildProgram ChildProgram::start(const std::vector<std::string>& words, const ChildStreams& streams,
                                 const std::vector<std::string>& settings) {
    const SpawnSetup setup(streams);
    const std::vector<char*> env = environmentWith(settings);
    ChildProgram child;
    {
        // Signals wait until the program is known to endChildPrograms.
        const SignalsHeld held;
        child.failure_ = startFirstFound(words, [&](const char* path, char* const* argv) {
            return ::posix_spawn(&child.pid_, path, setup.actions(), setup.attr(), argv, env.data());
        });
        if (child.failure_.found && child.failure_.error == 0)
            track(child.pid_);
        else
            child.pid_ = -1;
    }
#ifdef SYS_pidfd_open
    if (child.running()) child.endedFd_ = aboveStdio(static_cast<int>(::syscall(SYS_pidfd_open, child.pid_, 0)));
#endif
    return child;
}

ChildProgram::ChildProgram(ChildProgram&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), endedFd_(std::move(other.endedFd_)), failure_(other.failure_) {}

ChildProgram& ChildProgram::operator=(ChildProgram&& other) noexcept {
    if (this != &other) {
        if (running()) wait();
        pid_ = std::exchange(other.pid_, -1);
        endedFd_ = std::move(other.endedFd_);
        failure_ = other.failure_;
    }
    return *this;
}

bool ChildProgram::ended() const { return running() && hasEnded(pid_); }

int ChildProgram::end(std::chrono::milliseconds grace) {
    if (!running()) return -1;
    signalGroup(pid_, SIGTERM);
    const std::int64_t until = millisecondsNow() + grace.count();
    for (std::int64_t left = grace.count(); left > 0 && !hasEnded(pid_); left = until - millisecondsNow()) {
        pollfd done{endedFd(), POLLIN, 0};
        if (endedFd() >= 0)
            ::poll(&done, 1, static_cast<int>(left));
        else
            ::poll(nullptr, 0, static_cast<int>(std::min<std::int64_t>(left, 10)));
    }
    // What is left of its group, the program itself included if it ignored SIGTERM.
    signalGroup(pid_, SIGKILL);
    return wait();
}

ChildProgram::~ChildProgram() {
    if (running()) wait();
}

int ChildProgram::wait() {
    if (!running()) return -1;
    // Waited for without reaping first, so that endChildPrograms never
    // signals a process id that has been given to another process.
    siginfo_t info{};
    int got;
    do got = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT);
    while (got < 0 && errno == EINTR);
    untrack(pid_);
    int status = 0;
    pid_t done;
    do done = ::waitpid(pid_, &status, 0);
    while (done < 0 && errno == EINTR);
    // Nothing it started in its group outlives it.
    endLeftovers(pid_, EndGrace);
    pid_ = -1;
    endedFd_.reset();
    return done < 0 ? -1 : status;
}

void endChildPrograms() noexcept {
    const int saved = errno;
    bool any = false;
    for (auto& slot : running)
        if (const pid_t pid = slot.load(); pid > 0) {
            signalGroup(pid, SIGTERM);
            any = true;
        }
    if (any) {
        const std::int64_t until = millisecondsNow() + ChildProgram::EndGrace.count();
        for (bool left = true; left && millisecondsNow() < until;) {
            left = false;
            for (auto& slot : running)
                if (const pid_t pid = slot.load(); pid > 0 && !hasEnded(pid)) left = true;
            if (left) ::poll(nullptr, 0, 10);
        }
        for (auto& slot : running)
            if (const pid_t pid = slot.load(); pid > 0) signalGroup(pid, SIGKILL);
    }
    errno = saved;
}

}  // namespace plat
