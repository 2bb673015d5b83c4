// What tests of process launching check about the processes they start.
#pragma once
#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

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
