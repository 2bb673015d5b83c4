#pragma once
// What a process costs, read from outside it: CPU time from /proc, and the
// system calls it started, counted in the log strace writes as it goes.
#include <sys/types.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

namespace bench {

// CPU time the process has used, in nanoseconds: the scheduler's figure where
// the kernel keeps it, else user + system time from /proc/PID/stat (in ticks).
inline std::uint64_t cpuNanoseconds(pid_t pid) {
    std::ifstream sched("/proc/" + std::to_string(pid) + "/schedstat");
    std::uint64_t ns = 0;
    if (sched >> ns && ns > 0) return ns;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string skip;
    for (int i = 3; i < 14; ++i) fields >> skip;  // fields 3-13
    std::uint64_t utime = 0, stime = 0;
    fields >> utime >> stime;
    return (utime + stime) * 10'000'000ull;  // USER_HZ is 100 on Linux
}

// Read and write system calls the process has made (/proc/PID/io).
inline std::uint64_t readWriteCalls(pid_t pid) {
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::string name;
    std::uint64_t value = 0, sum = 0;
    while (io >> name >> value)
        if (name == "syscr:" || name == "syscw:") sum += value;
    return sum;
}

// The most memory the process has had resident (VmHWM), in kilobytes.
inline std::uint64_t peakKilobytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6));
    return 0;
}

// Lines of an strace log: one per system call started (strace writes the
// call as it enters it), leaving out signal and exit notices.
class StraceLog {
public:
    explicit StraceLog(std::string path) : path_(std::move(path)) {}
    const std::string& path() const { return path_; }
    std::uint64_t calls() {
        std::ifstream in(path_, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(offset_));
        std::string line;
        while (std::getline(in, line)) {
            if (in.eof()) break;  // a line still being written
            offset_ += line.size() + 1;
            if (line.rfind("---", 0) != 0 && line.rfind("+++", 0) != 0) ++calls_;
        }
        // The call the process is blocked in has been started: count it.
        return calls_ + (in.eof() && !line.empty() ? 1 : 0);
    }

private:
    std::string path_;
    std::uint64_t offset_ = 0, calls_ = 0;
};

}  // namespace bench
