// What tests of process launching check about the processes they start.
#pragma once
#include <signal.h>
#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace testing_support {

// Polls cond until it holds or timeout passes.
inline bool eventually(const std::function<bool()>& cond, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!cond()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Whether the process has ended (gone, or a zombie nobody reaped yet),
// waiting up to the timeout; a timeout of 0 looks once.
inline bool processEnded(pid_t pid, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    return eventually(
        [pid] {
            std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
            if (!stat) return true;
            std::string line;
            std::getline(stat, line);
            // The state follows the name in parentheses, which may hold anything.
            const auto close = line.rfind(')');
            return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
        },
        timeout);
}

// Waits until the process runs the program of that name (its /proc comm),
// that is, until it has made its exec.
inline bool becameProgram(pid_t pid, const std::string& name,
                          std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    const std::string comm = "/proc/" + std::to_string(pid) + "/comm";
    return eventually(
        [&] {
            std::ifstream in(comm);
            return std::string(std::istreambuf_iterator<char>(in), {}) == name + "\n";
        },
        timeout);
}

// The numbers of the descriptors a process has open, in order.
inline std::vector<int> openDescriptors(pid_t pid) {
    std::vector<int> fds;
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", ec), end; !ec && it != end;
         it.increment(ec))
        fds.push_back(std::stoi(it->path().filename().string()));
    std::sort(fds.begin(), fds.end());
    return fds;
}

// Where a descriptor of a process leads: a path, "pipe:" for any pipe, or "closed".
inline std::string descriptorTarget(pid_t pid, int fd) {
    std::error_code ec;
    const std::string t =
        std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd), ec);
    if (ec) return "closed";
    return t.rfind("pipe:", 0) == 0 ? "pipe:" : t;
}

// Sets a signal to be ignored for the life of the object.
class IgnoredSignal {
public:
    explicit IgnoredSignal(int sig) : sig_(sig) {
        struct sigaction ign {};
        ign.sa_handler = SIG_IGN;
        sigaction(sig_, &ign, &saved_);
    }
    ~IgnoredSignal() { sigaction(sig_, &saved_, nullptr); }
    IgnoredSignal(const IgnoredSignal&) = delete;
    IgnoredSignal& operator=(const IgnoredSignal&) = delete;

private:
    int sig_;
    struct sigaction saved_ {};
};

}  // namespace testing_support
