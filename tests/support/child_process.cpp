/*
 * Starts a program in a forked child with chosen streams, environment, folder, user and terminal,
 * and collects its output and its end. The constructor builds the strings and opens the
 * descriptors before the fork, so the child needs only system calls until it becomes the program
 * or exits with 127. Output arrives through nonblocking pipes whose slots and text buffers are
 * indexed by stream number minus one. exited() reaps a finished child without waiting for a live
 * one, and wait() and the status queries go through it; end() kills first and then waits. Once
 * reaped_ is set, the pid is not signalled or waited for again, since the system may reuse it.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <thread>

extern char** environ;

namespace testing_support {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How often waits look again at a child that says nothing.
constexpr milliseconds Step{10};
// Has to differ from -1, which means inherit, and from real descriptors, which are 0 or more.
constexpr int Closed = -2;  // a stream the child has closed

// Reads errno on entry, so call it before anything else that could change errno.
std::system_error sysError(const char* what) {
    return std::system_error(errno, std::generic_category(), what);
}

// The test's environment with the changes applied, as "NAME=value" entries.
std::vector<std::string> environmentWith(const EnvChanges& changes) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    for (const auto& [name, value] : changes) {
        // A lambda may not capture a structured binding in clang 14, which builds the fuzz targets.
        std::erase_if(env, [&name = name](const std::string& entry) {
            // The '=' has to follow the name directly: PATH matches "PATH=/bin" but not "PATHS=x".
            return entry.size() > name.size() && entry[name.size()] == '=' &&
                   entry.compare(0, name.size(), name) == 0;
        });
        // A change without a value only removes the variable.
        if (value) env.push_back(name + "=" + *value);
    }
    return env;
}

// The pointers lead into the given strings, which must outlive them and stay unchanged. The
// closing nullptr is the end mark that exec requires.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// Descriptors the parent holds for the child until it has started.
class Held {
public:
    // Runs both after a successful start and when the constructor throws, so descriptors not
    // released are closed either way.
    ~Held() {
        for (int fd : fds_) ::close(fd);
    }
    // Moves fd above the standard streams (a test may have closed one) and keeps it.
    int keep(int fd, const char* what) {
        if (fd < 0) throw sysError(what);
        // A source below 3 could be overwritten while the child sets up its streams: a pipe end
        // sitting at 0 would be lost as soon as stdin is put there.
        const int high = fd > 2 ? fd : ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
        if (high != fd) ::close(fd);
        if (high < 0) throw sysError(what);
        fds_.push_back(high);
        return high;
    }
    int release(int fd) {
        std::erase(fds_, fd);
        return fd;
    }

private:
    std::vector<int> fds_;
};

// Writes with plain write calls because the forked child must not allocate or use stdio, giving
// for example "child_process: exec foo: ENOENT". _exit skips the exit handlers and the buffered
// output inherited from the test.
[[noreturn]] void childFail(const char* what, const char* name) {
    const char* reason = strerrorname_np(errno);
    if (reason == nullptr) reason = "unknown error";
    for (const char* part : {"child_process: ", what, " ", name, ": ", reason, "\n"})
        if (::write(2, part, std::strlen(part)) < 0) break;
    ::_exit(127);
}

struct ChildSetup {
    char* const* argv;
    char* const* envp;
    const char* cwd;  // nullptr: the test's
    int streams[3];   // source descriptor, -1 inherit, Closed
    bool errLikeOut;
    int tty;
    const ProcessOptions* options;
};

// Runs in the forked child: only async-signal-safe calls.
[[noreturn]] void runChild(const ChildSetup& s) {
    // Signals were blocked across the fork; one sent meanwhile now meets
    // the default action, not a disposition inherited from the test program.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    // The calls for SIGKILL and SIGSTOP fail, as their action cannot be changed, so results are
    // not checked.
    for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // Only a session leader can take a controlling terminal, hence setsid first. Either branch
    // also makes the child lead a process group numbered like its pid, which the kills of -pid_
    // depend on.
    if (s.tty >= 0) {
        if (::setsid() < 0) childFail("setsid", "");
        if (::ioctl(s.tty, TIOCSCTTY, 0) != 0) childFail("ioctl", "TIOCSCTTY");
    } else {
        ::setpgid(0, 0);
    }
    for (int fd = 0; fd < 3; ++fd) {
        // The copy made by dup2 does not carry the close-on-exec flag, so it stays open in the new
        // program while its source does not.
        if (s.streams[fd] >= 0 && ::dup2(s.streams[fd], fd) < 0) childFail("dup2", "");
        if (s.streams[fd] == Closed) ::close(fd);
    }
    // Has to follow the loop, when descriptor 1 already is the child's final stdout.
    if (s.errLikeOut && ::dup2(1, 2) < 0) childFail("dup2", "stdout");
    if (const auto& limit = s.options->fileSizeLimit) {
        const rlimit lim{*limit, *limit};
        if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) childFail("setrlimit", "RLIMIT_FSIZE");
    }
    if (const auto& user = s.options->user) {
        // The user id changes last, because after it the process may no longer have the right to
        // change its groups.
        if (::setgroups(0, nullptr) != 0 || ::setgid(*user) != 0 || ::setuid(*user) != 0)
            childFail("become user", "");
    }
    // Nothing open but stdin, stdout and stderr.
    if (::close_range(3, ~0U, 0) != 0) {
        // Where close_range is not available, the descriptors are closed one at a time up to the
        // current limit.
        rlimit lim{};
        ::getrlimit(RLIMIT_NOFILE, &lim);
        for (rlim_t fd = 3; fd < lim.rlim_cur; ++fd) ::close(static_cast<int>(fd));
    }
    if (s.cwd != nullptr && ::chdir(s.cwd) != 0) childFail("chdir", s.cwd);
    ::execvpe(s.argv[0], s.argv, s.envp);
    childFail("exec", s.argv[0]);
    ::_exit(127);
}

}  // namespace

ChildProcess::ChildProcess(const ProcessOptions& o) {
    if (o.argv.empty()) throw std::invalid_argument("ChildProcess: no program");
    // Only outputs can be pipes, and only stderr can follow stdout. This also keeps the index fd -
    // 1 below from becoming negative.
    if (o.in.kind == Stream::Kind::Pipe || o.in.kind == Stream::Kind::LikeStdout ||
        o.out.kind == Stream::Kind::LikeStdout)
        throw std::invalid_argument("ChildProcess: stream not possible there");
    std::vector<std::string> argStrings = o.argv;
    std::vector<std::string> envStrings = environmentWith(o.env);
    std::vector<char*> argv = pointers(argStrings);
    std::vector<char*> envp = pointers(envStrings);

    Held held;
    ChildSetup setup{argv.data(), envp.data(),
                     o.workingDirectory.empty() ? nullptr : o.workingDirectory.c_str(),
                     {-1, -1, -1}, o.err.kind == Stream::Kind::LikeStdout, -1, &o};
    const Stream* streams[3] = {&o.in, &o.out, &o.err};
    for (int fd = 0; fd < 3; ++fd) {
        const Stream& s = *streams[fd];
        const int mode = fd == 0 ? O_RDONLY : O_WRONLY;
        switch (s.kind) {
        case Stream::Kind::Inherit:
        // Leaves -1 in the slot; errLikeOut makes the child copy stdout afterwards.
        case Stream::Kind::LikeStdout:
            break;
        case Stream::Kind::Null:
            setup.streams[fd] = held.keep(::open("/dev/null", mode | O_CLOEXEC), "open /dev/null");
            break;
        case Stream::Kind::File:
            setup.streams[fd] = held.keep(
                ::open(s.file.c_str(), fd == 0 ? O_RDONLY | O_CLOEXEC : O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644),
                "open");
            break;
        case Stream::Kind::Descriptor:
            // Works on a duplicate, so the caller's own descriptor stays open and remains the
            // caller's.
            setup.streams[fd] = held.keep(::fcntl(s.fd, F_DUPFD_CLOEXEC, 3), "dup");
            break;
        case Stream::Kind::Closed:
            setup.streams[fd] = Closed;
            break;
        case Stream::Kind::Pipe: {
            int ends[2];
            if (::pipe2(ends, O_CLOEXEC) != 0) throw sysError("pipe2");
            pipes_[fd - 1] = held.keep(ends[0], "pipe2");
            // Only the read end is made nonblocking; the child writes to an ordinary blocking
            // pipe.
            setup.streams[fd] = held.keep(ends[1], "pipe2");
            ::fcntl(pipes_[fd - 1], F_SETFL, ::fcntl(pipes_[fd - 1], F_GETFL) | O_NONBLOCK);
            break;
        }
        }
    }
    if (o.controllingTerminal >= 0)
        setup.tty = held.keep(::fcntl(o.controllingTerminal, F_DUPFD_CLOEXEC, 3), "dup terminal");

    // Blocks all signals so that no handler of the test can run in the child before the child has
    // reset them.
    sigset_t all, saved;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &saved);
    pid_ = ::fork();
    if (pid_ == 0) runChild(setup);
    const int forkErrno = errno;
    ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    if (pid_ < 0) {
        errno = forkErrno;
        for (int& p : pipes_) p = -1;  // still held: closed with the rest
        throw sysError("fork");
    }
    if (o.controllingTerminal < 0) ::setpgid(pid_, pid_);  // either side may be first
    // The read ends now belong to this object. Held closes the rest on return, including the
    // parent's copies of the write ends; with those open, the pipes would never report end of
    // file.
    for (int p : pipes_)
        if (p >= 0) held.release(p);
}

ChildProcess::~ChildProcess() {
    end();
    for (int p : pipes_)
        if (p >= 0) ::close(p);
}

bool ChildProcess::exited() {
    if (reaped_) return true;
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
        if (errno == ECHILD) reaped_ = true;  // reaped elsewhere: status unknown
        return reaped_;
    }
    // With WNOHANG, a zero si_pid means that the child is still running.
    if (info.si_pid == 0) return false;
    // While the child is a zombie its group id cannot be reused: end what is left in it.
    ::kill(-pid_, SIGKILL);
    if (::waitpid(pid_, &status_, 0) == pid_) statusKnown_ = true;
    reaped_ = true;
    return true;
}

// Keeps emptying the pipes while it waits, since a child that fills a pipe would block and never
// exit. The child is checked before the deadline, so even a zero timeout looks once.
bool ChildProcess::wait(milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        readPipes();
        if (exited()) {
            // Collects what the child wrote between the previous read and its exit.
            readPipes();
            return true;
        }
        if (Clock::now() >= deadline) return false;
        pollfd fds[2];
        nfds_t n = 0;
        for (int p : pipes_)
            if (p >= 0) fds[n++] = pollfd{p, POLLIN, 0};
        if (n > 0)
            ::poll(fds, n, static_cast<int>(Step.count()));
        else
            std::this_thread::sleep_for(Step);
    }
}

// Gives -1 while the child runs, when a signal ended it, or when its status is unknown.
int ChildProcess::exitCode() {
    if (!exited() || !statusKnown_ || !WIFEXITED(status_)) return -1;
    return WEXITSTATUS(status_);
}

int ChildProcess::termSignal() {
    if (!exited() || !statusKnown_ || !WIFSIGNALED(status_)) return 0;
    return WTERMSIG(status_);
}

void ChildProcess::signal(int sig) {
    // exited() reaps a finished child first, so the signal cannot reach another process that was
    // given the same pid. It goes to the child alone, not to its group.
    if (!exited()) ::kill(pid_, sig);
}

void ChildProcess::end() {
    if (reaped_ || pid_ <= 0) return;
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    pid_t got;
    // Repeats the wait when a signal interrupts it; any other failure leaves the status unknown.
    while ((got = ::waitpid(pid_, &status_, 0)) < 0 && errno == EINTR) {
    }
    statusKnown_ = got == pid_;
    reaped_ = true;
}

int ChildProcess::pipeFd(int stream) const {
    if (stream != 1 && stream != 2) throw std::invalid_argument("ChildProcess::pipeFd: stream 1 or 2");
    return pipes_[stream - 1];
}

// Takes up to most bytes without blocking and tells whether any arrived.
bool ChildProcess::readPipe(int index, std::size_t most) {
    bool any = false;
    char buf[4096];
    while (pipes_[index] >= 0 && most > 0) {
        const ssize_t n = ::read(pipes_[index], buf, std::min(sizeof buf, most));
        if (n > 0) {
            text_[index].append(buf, static_cast<std::size_t>(n));
            most -= static_cast<std::size_t>(n);
            any = true;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            // Zero means that no writer is left, so the pipe is done; EAGAIN means only that
            // nothing is there yet, so it stays open.
            if (n == 0 || errno != EAGAIN) {
                ::close(pipes_[index]);
                pipes_[index] = -1;
            }
            break;
        }
    }
    return any;
}

void ChildProcess::readPipes() {
    for (int i = 0; i < 2; ++i) readPipe(i, std::string::npos);
}

const std::string& ChildProcess::readStdout(std::size_t n, milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (pipes_[0] >= 0 && text_[0].size() < n) {
        // Asks only for what is lacking: with n = 10 and 4 bytes held, at most 6 are read and
        // later output stays in the pipe. The result is shorter than n after a timeout or end of
        // file, and longer if more had been collected before.
        if (!readPipe(0, n - text_[0].size()) && pipes_[0] >= 0) {
            if (Clock::now() >= deadline) break;
            pollfd ready{pipes_[0], POLLIN, 0};
            ::poll(&ready, 1, static_cast<int>(Step.count()));
        }
    }
    return text_[0];
}

}  // namespace testing_support
