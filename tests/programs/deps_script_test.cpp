// scripts/deps.sh where it cannot install what is missing (not root, no
// password-less sudo): the one line that says what to run as root. The
// system's tools are stood in for by scripts on a PATH of the test's own.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/files.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

// The packages the list holds for the script, in its order, joined with blanks.
std::string listedFor(const std::string& script) {
    ProcessOptions o;
    o.argv = {MNEMOVAR_SOURCE_DIR "/scripts/deps.sh", "--list"};
    o.out = Stream::pipe();
    ChildProcess list(o);
    EXPECT_TRUE(list.wait(std::chrono::seconds(10)));
    std::istringstream lines(list.stdoutText());
    std::string out;
    for (std::string tag, package; lines >> tag >> package;)
        if (tag == script) out += (out.empty() ? "" : " ") + package;
    return out;
}

// A PATH of the system's tools the script needs, and stand-ins: not root,
// nothing installed, apt-get failing if it is ever run.
struct FakeSystem {
    TempDir tmp;
    fs::path bin = tmp.path() / "bin";

    FakeSystem() {
        fs::create_directory(bin);
        for (const char* tool : {"bash", "env", "dirname", "sed", "awk", "grep", "head", "tail", "sort"}) {
            for (const char* dir : {"/usr/bin", "/bin"})
                if (fs::exists(fs::path(dir) / tool)) {
                    fs::create_symlink(fs::path(dir) / tool, bin / tool);
                    break;
                }
            EXPECT_TRUE(fs::is_symlink(bin / tool)) << tool;
        }
        writeScript(bin / "id", "echo 1000\n");
        writeScript(bin / "dpkg-query", "exit 1\n");
        writeScript(bin / "apt-get", "exit 1\n");
    }

    // A script of scripts/: its exit code, standard output and error.
    struct Result {
        int code;
        std::string out, err;
    };
    Result deps(const std::string& script) const { return run({"deps.sh", script}); }
    Result run(std::vector<std::string> argv) const {
        ProcessOptions o;
        argv[0] = MNEMOVAR_SOURCE_DIR "/scripts/" + argv[0];
        o.argv = argv;
        o.env = {{"PATH", bin.string()}, {"MNEMOVAR_PACKAGES_CHECKED", std::nullopt}};
        o.out = Stream::pipe();
        o.err = Stream::pipe();
        ChildProcess p(o);
        EXPECT_TRUE(p.wait(std::chrono::seconds(10)));
        return {p.exitCode(), p.stdoutText(), p.stderrText()};
    }
};

}  // namespace

// The line must work pasted as it stands: the package lists fetched first,
// and no question that a shell without a terminal would answer with "Abort".
TEST(DepsScript, NamesAnInstallCommandToPasteWithSudoOrSu) {
    const std::string packages = listedFor("package");
    ASSERT_FALSE(packages.empty());
    const std::string install = "apt-get install -y --no-install-recommends " + packages;
    const struct {
        bool sudo;
        std::string command;
    } cases[] = {{true, "sudo apt-get update && sudo " + install},
                 {false, "su -c 'apt-get update && " + install + "'"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sudo ? "with sudo" : "without sudo");
        FakeSystem system;
        if (c.sudo) writeScript(system.bin / "sudo", "exit 1\n");  // asks for a password
        const FakeSystem::Result r = system.deps("package");
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, "Missing Debian packages; install them with: " + c.command + "\n");
        EXPECT_EQ(r.out, "");
    }
}

// clang and its libFuzzer are those of the release's own LLVM version, as
// its package clang names it; without that, the newest clang installed.
TEST(DepsScript, ChoosesTheReleasesClang) {
    const struct {
        const char* name;
        std::string aptCache;                 // the stand-in's script
        std::vector<std::string> installed;   // clang++-N on the PATH
        std::string chosen;                   // N, or empty: none found
    } cases[] = {
        {"Debian 13", "echo clang; echo '  Depends: clang-19'; echo '  Breaks: <clang-3.2>'\n", {"clang++-14"}, "19"},
        {"Debian 12", "echo clang; echo '  Depends: clang-14'; echo '  Replaces: clang'\n", {}, "14"},
        {"no package clang", "echo 'E: No packages found' >&2; exit 0\n", {"clang++-9", "clang++-16"}, "16"},
        {"nothing", "exit 100\n", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSystem system;
        writeScript(system.bin / "apt-cache", c.aptCache);
        for (const std::string& clang : c.installed) writeScript(system.bin / clang, "exit 0\n");
        const FakeSystem::Result r = system.deps("test");
        EXPECT_EQ(r.code, 1);
        if (c.chosen.empty()) {
            EXPECT_NE(r.err.find("knows no package clang"), std::string::npos) << r.err;
            continue;
        }
        EXPECT_EQ(r.err.find("-N"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(" clang-" + c.chosen + " "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(" libclang-rt-" + c.chosen + "-dev"), std::string::npos) << r.err;
    }
}

// An ordinary user who cannot install is told what is missing and how to
// install it, never that the script installs it.
TEST(DepsScript, TestScriptTellsAUserWhoCannotInstallWhatToRun) {
    FakeSystem system;
    writeScript(system.bin / "apt-cache", "echo '  Depends: clang-19'\n");
    const FakeSystem::Result r = system.run({"test.sh"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out.find("which this installs"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("need the Debian package cups"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nNot root: "), std::string::npos) << r.out;
    EXPECT_EQ(r.err.rfind("Missing Debian packages; install them with: su -c 'apt-get update && apt-get install -y ", 0), 0u)
        << r.err;
}
