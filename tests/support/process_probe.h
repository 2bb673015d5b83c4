#pragma once
// Printer commands that never read, for the tests that end a program while
// it waits at the printer, and what they leave behind.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <sys/types.h>

#include "support/files.h"
#include "support/process_checks.h"

namespace testing_support {

// A printer command that notes its process id in pidFile and then never
// reads; with ignoresTerm, SIGTERM does not end it. It leads a process group
// of its own (perl's setpgrp, which needs no fork), so that only its program
// can end it: the end of the test program's group does not.
inline std::string stuckPrinterCommand(const std::filesystem::path& script, const std::filesystem::path& pidFile,
                                       bool ignoresTerm = false) {
    return "|" + writeScript(script, std::string(ignoresTerm ? "trap '' TERM\n" : "") + "echo $$ > '" +
                                         pidFile.string() + "'\nexec perl -e 'setpgrp(0, 0); exec \"sleep\", \"60\"'\n")
                     .string();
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
