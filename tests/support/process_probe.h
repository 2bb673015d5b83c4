#pragma once
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <sys/types.h>

namespace testing_support {

// A printer command that notes its process id in pidFile and then never reads;
// in a session of its own, so that only its program can end it.
inline std::string stuckPrinterCommand(const std::filesystem::path& script, const std::filesystem::path& pidFile) {
    std::ofstream(script) << "#!/bin/sh\necho $$ > '" << pidFile.string() << "'\nexec setsid sleep 60\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    return "|" + script.string();
}

// Whether the process has ended (gone, or a zombie nobody reaped), waiting up to the timeout.
inline bool processEnded(pid_t pid, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string pidField, name, state;
        if (!stat || !(stat >> pidField >> name >> state) || state == "Z") return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// The process id a stuck printer command noted, once it has; 0 if it never did.
inline pid_t notedPid(const std::filesystem::path& pidFile) {
    for (int i = 0; i < 500; ++i) {
        pid_t pid = 0;
        if (std::ifstream(pidFile) >> pid && pid > 0) return pid;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

}  // namespace testing_support
