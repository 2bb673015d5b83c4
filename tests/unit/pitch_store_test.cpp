// The pitch a text printer keeps between runs, in a small file of the user's.
#include "printer/pitch_store.h"

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/scoped_env.h"

#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "os/ways_out.h"

namespace {

namespace fs = std::filesystem;
using plat::PrinterPitch;

constexpr PrinterPitch Elite{12, false};

TEST(PrinterState, FileTextReadsBack) {
    // Three bases, plain and condensed, make six pitches that must survive the trip through text
    // and back.
    for (const int base : {10, 12, 15})
        for (const bool condensed : {false, true}) {
            const PrinterPitch pitch{base, condensed};
            EXPECT_EQ(plat::parsePitch(plat::formatPitch(pitch)), pitch) << plat::formatPitch(pitch);
        }
    EXPECT_EQ(plat::formatPitch(Elite), "cpi 12\n");
    // The parser takes no near misses: a missing line end, as a file cut short would have, an
    // unknown pitch, a second line, capitals or a stray blank all give no pitch.
    for (const std::string bad : {"", "cpi 12", "cpi 11\n", "cpi 12\ncpi 12\n", "CPI 12\n", "cpi 12 condensed \n"})
        EXPECT_FALSE(plat::parsePitch(bad)) << bad;
}

TEST(PrinterState, FileOfEachQueueUnderTheUsersStateFolder) {
    struct Case {
        std::optional<std::string> stateHome;
        std::string queue, path;
    };
    // Only an absolute XDG_STATE_HOME counts; unset, empty and relative values fall back to
    // .local/state under HOME. Named queues get the prefix queue-, so none can share
    // default-queue.pitch.
    const std::vector<Case> cases = {
        {"/s", "", "/s/mnemovar/default-queue.pitch"},
        {"/s/", "office", "/s/mnemovar/queue-office.pitch"},
        {std::nullopt, "", "/h/.local/state/mnemovar/default-queue.pitch"},
        {"", "", "/h/.local/state/mnemovar/default-queue.pitch"},
        {"relative/state", "q", "/h/.local/state/mnemovar/queue-q.pitch"},
    };
    testing_support::ScopedEnv home("HOME", "/h");
    for (const auto& c : cases) {
        testing_support::ScopedEnv stateHome("XDG_STATE_HOME", c.stateHome);
        EXPECT_EQ(plat::pitchStatePath(c.queue), c.path) << c.stateHome.value_or("(unset)");
    }
}

TEST(PrinterState, StoreMakesItsFoldersAndReplacesTheFile) {
    testing_support::TempDir temp;
    const fs::path file = temp.path() / "state/mnemovar/default-queue.pitch";
    ASSERT_EQ(plat::storePitch(file.string(), Elite), 0);
    EXPECT_EQ(plat::readPitch(file.string()).pitch, Elite);
    ASSERT_EQ(plat::storePitch(file.string(), {15, true}), 0);
    EXPECT_EQ(testing_support::readFile(file), "cpi 15 condensed\n");
    // The folder made by the store is open to its owner alone, mode 0700.
    EXPECT_EQ(fs::status(file.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
    std::vector<std::string> names;
    // A single entry after two stores shows that neither left a temporary file beside the real
    // one.
    for (const auto& entry : fs::directory_iterator(file.parent_path())) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"default-queue.pitch"});
}

// A signal that ends the run while the new file is written (here the file
// size limit's SIGXFSZ, at the first byte) leaves no temporary file behind.
TEST(PrinterState, EndingSignalDuringAStoreLeavesNoTemporaryFile) {
    testing_support::TempDir temp;
    const fs::path folder = temp.path() / "mnemovar";
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // A fork inherits ignored signals. Were SIGXFSZ ignored, the write would fail with EFBIG
        // instead of ending the child, so the default action is put back before catchEndings runs.
        std::signal(SIGXFSZ, SIG_DFL);
        plat::waysOut::catchEndings();
        const rlimit none{0, RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &none);
        // If the store returns, the child leaves with status 0 and the parent's WIFSIGNALED check
        // fails. Leaving by _exit skips destructors, so the child does not remove the temporary
        // folder that the parent still has to look at.
        plat::storePitch((folder / "default-queue.pitch").string(), Elite);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the store went through: " << status;
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    // The folder must exist, or its being empty would prove nothing: it shows that the store had
    // got past making folders when the signal came.
    ASSERT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(fs::is_empty(folder)) << fs::directory_iterator(folder)->path();
}

}  // namespace
