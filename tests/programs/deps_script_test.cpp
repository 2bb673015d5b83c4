// scripts/deps.sh where it cannot install what is missing (not root, no
// password-less sudo): the one line that says what to run as root. The
// system's tools are stood in for by scripts on a PATH of the test's own.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>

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

}  // namespace

TEST(DepsScript, NamesTheInstallCommandWithoutRecommendsAndWithSuWithoutSudo) {
    const std::string packages = listedFor("package");
    ASSERT_FALSE(packages.empty());
    const std::string install = "apt-get install --no-install-recommends " + packages;
    const struct {
        bool sudo;
        std::string command;
    } cases[] = {{true, "sudo " + install}, {false, "su -c '" + install + "'"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sudo ? "with sudo" : "without sudo");
        TempDir tmp;
        const fs::path bin = tmp.path() / "bin";
        fs::create_directory(bin);
        for (const char* tool : {"bash", "env", "dirname", "sed", "awk", "grep"}) {
            for (const char* dir : {"/usr/bin", "/bin"})
                if (fs::exists(fs::path(dir) / tool)) {
                    fs::create_symlink(fs::path(dir) / tool, bin / tool);
                    break;
                }
            ASSERT_TRUE(fs::is_symlink(bin / tool)) << tool;
        }
        writeScript(bin / "id", "echo 1000\n");       // not root
        writeScript(bin / "dpkg-query", "exit 1\n");  // nothing installed
        writeScript(bin / "apt-get", "exit 1\n");
        if (c.sudo) writeScript(bin / "sudo", "exit 1\n");  // asks for a password

        ProcessOptions o;
        o.argv = {MNEMOVAR_SOURCE_DIR "/scripts/deps.sh", "package"};
        o.env = {{"PATH", bin.string()}, {"MNEMOVAR_PACKAGES_CHECKED", std::nullopt}};
        o.out = Stream::pipe();
        o.err = Stream::pipe();
        ChildProcess deps(o);
        ASSERT_TRUE(deps.wait(std::chrono::seconds(10)));
        EXPECT_EQ(deps.exitCode(), 1);
        EXPECT_EQ(deps.stderrText(), "Missing Debian packages; install them with: " + c.command + "\n");
        EXPECT_EQ(deps.stdoutText(), "");
    }
}
