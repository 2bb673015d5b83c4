// One program started by a test: its words, environment, folder and
// standard streams chosen, waited for with a limit, ended with its group.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// Changes to the test's own environment, applied in order; no value removes the name.
using EnvChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

// Where one of the child's standard streams goes.
struct Stream {
    enum class Kind { Inherit, Null, Pipe, File, Descriptor, Closed, LikeStdout };
    Kind kind = Kind::Inherit;
    std::filesystem::path file;  // File: created or emptied
    int fd = -1;                 // Descriptor: the test's own, shared with the child

    static Stream inherit() { return {}; }
    static Stream null() { return of(Kind::Null); }
    static Stream pipe() { return of(Kind::Pipe); }  // read back through ChildProcess
    static Stream toFile(std::filesystem::path p) { return {Kind::File, std::move(p), -1}; }
    static Stream descriptor(int d) { return {Kind::Descriptor, {}, d}; }
    static Stream closed() { return of(Kind::Closed); }
    static Stream likeStdout() { return of(Kind::LikeStdout); }  // stderr only

private:
    static Stream of(Kind k) { return {k, {}, -1}; }
};

struct ProcessOptions {
    std::vector<std::string> argv;  // argv[0] is the program; a bare name is looked up in PATH
    EnvChanges env;
    std::string workingDirectory;  // empty = the test's
    Stream in = Stream::null(), out = Stream::inherit(), err = Stream::inherit();
    // >= 0: the child leads a new session with this terminal as its own;
    // otherwise it leads a process group of its own in the test's session.
    int controllingTerminal = -1;
    std::optional<rlim_t> fileSizeLimit;  // as prlimit --fsize sets it: SIGXFSZ keeps its default
    std::optional<uid_t> user;            // run as this user and group, without other groups
};

// The child starts with the default action for every signal, none blocked, and
// nothing open but its standard streams. One that cannot be set up or started
// says why on its stderr and exits with status 127.
class ChildProcess {
public:
    // Throws std::system_error when a stream or the process cannot be made.
    explicit ChildProcess(const ProcessOptions& options);
    ~ChildProcess();  // end()
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }

    // Reaps the child if it has ended; reaping also kills what is left in its group.
    bool exited();
    // Waits up to timeout for the end, reading the pipes meanwhile.
    bool wait(std::chrono::milliseconds timeout);
    int exitCode();    // -1 if killed by a signal or not ended yet
    int termSignal();  // 0 if it exited normally or has not ended yet
    void signal(int sig);  // to the child; nothing once it is reaped
    // SIGKILL to the child and its group, then reaps it; nothing once reaped.
    void end();

    // Pipes (Stream::pipe) for stdout (1) and stderr (2).
    int pipeFd(int stream) const;  // to poll; -1 if none or at its end
    void readPipes();              // takes what they hold now, without waiting
    // Reads stdout until it has given n bytes in all, it ends, or timeout passes.
    const std::string& readStdout(std::size_t n, std::chrono::milliseconds timeout);
    const std::string& stdoutText() const { return text_[0]; }
    const std::string& stderrText() const { return text_[1]; }

private:
    bool readPipe(int index, std::size_t most);

    pid_t pid_ = -1;
    int pipes_[2] = {-1, -1};
    std::string text_[2];
    bool reaped_ = false;
    bool statusKnown_ = false;
    int status_ = 0;
};

}  // namespace testing_support
