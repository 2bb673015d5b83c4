#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "drill/version.h"
#include "support/ci.h"
#include "support/mnemovar_session.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

bool haveTool(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a shell command, its output into a file; true on status 0.
bool run(const std::string& command, const fs::path& log) {
    return std::system((command + " >'" + log.string() + "' 2>&1").c_str()) == 0;
}

// The Debian package, listed and unpacked: the one MNEMOVAR_DEB names (.ci/run
// has scripts/package.sh build it once for both builds' tests), else one
// cpack makes from this build.
class PackageTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* built = std::getenv("MNEMOVAR_DEB");
        std::vector<std::string> tools = {"dpkg-deb"};
        if (built == nullptr) tools.insert(tools.end(), {"cpack", "dpkg-shlibdeps", "file"});
        for (const std::string& tool : tools)
            if (!haveTool(tool)) SKIP_UNLESS_CI(tool + " is missing (scripts/deps.sh installs it)");
        if (built != nullptr) {
            deb = built;
            ASSERT_TRUE(fs::is_regular_file(deb)) << "MNEMOVAR_DEB: " << deb;
            return;
        }
        // Under a user's umask that lets the group write (Debian 13's for a
        // user with a group of their own), the package's modes are still Debian's.
        const fs::path log = tmp.path() / "cpack.log";
        ASSERT_TRUE(run("umask 002 && cpack -G DEB --config '" MNEMOVAR_BINARY_DIR "/CPackConfig.cmake' -B '" +
                            tmp.path().string() + "'",
                        log))
            << readFile(log);
        for (const auto& e : fs::directory_iterator(tmp.path()))
            if (e.path().extension() == ".deb") deb = e.path();
        ASSERT_FALSE(deb.empty()) << readFile(log);
    }
    std::string dpkgDeb(const std::string& args) {
        const fs::path log = tmp.path() / "dpkg-deb.log";
        EXPECT_TRUE(run("dpkg-deb " + args, log)) << readFile(log);
        return readFile(log);
    }
    TempDir tmp;
    fs::path deb;
};

}  // namespace

// One package for all the checks.
TEST_F(PackageTest, BuiltListedUnpackedAndStarted) {
    EXPECT_EQ(deb.filename().string().rfind("mnemovar_" + std::string(drill::Version) + "_", 0),
              0u)
        << deb;

    const std::string info = dpkgDeb("-I '" + deb.string() + "'");
    EXPECT_NE(info.find("Package: mnemovar"), std::string::npos) << info;
    EXPECT_NE(info.find("Version: " + std::string(drill::Version)), std::string::npos) << info;
    // Computed from the programs' libraries: the C library at least.
    const std::size_t depends = info.find(" Depends: ");
    ASSERT_NE(depends, std::string::npos) << info;
    const std::string dependsLine = info.substr(depends, info.find('\n', depends) - depends);
    EXPECT_NE(dependsLine.find("libc6 (>= "), std::string::npos) << info;
    EXPECT_NE(info.find("Recommends: cups-client"), std::string::npos) << info;
    EXPECT_NE(info.find("Description: drill yourself on your own questions and answers\n"),
              std::string::npos)
        << info;

    const std::string list = dpkgDeb("-c '" + deb.string() + "'");
    for (const char* path :
         {"./usr/bin/mnemovar", "./usr/bin/elitepitch", "./usr/share/man/man1/mnemovar.1.gz",
          "./usr/share/man/man1/elitepitch.1.gz", "./usr/share/mnemovar/TALO.DTA",
          "./usr/share/doc/mnemovar/copyright", "./usr/share/doc/mnemovar/changelog.gz",
          "./usr/share/doc/mnemovar/README.md"})
        EXPECT_NE(list.find(std::string(path) + "\n"), std::string::npos) << path << "\n" << list;
    EXPECT_EQ(list.find("/usr/local"), std::string::npos) << list;
    EXPECT_EQ(list.find("/LICENSE"), std::string::npos) << "the licence is there once, as copyright\n"
                                                        << list;

    const fs::path root = tmp.path() / "root";
    dpkgDeb("-x '" + deb.string() + "' '" + root.string() + "'");
    const fs::path log = tmp.path() / "page";
    EXPECT_TRUE(run("gzip -dc '" + (root / "usr/share/man/man1/mnemovar.1.gz").string() + "'", log));
    const std::string page = readFile(log);
    EXPECT_NE(page.find("cp /usr/share/mnemovar/TALO.DTA ."), std::string::npos) << page;
    PtyOptions o;
    o.program = (root / "usr/bin/mnemovar").string();
    MnemovarSession s("/usr/bin:/bin", false, o);
    ASSERT_TRUE(s.atMenu()) << s.t().screenText();
    s.line("7");
    ASSERT_TRUE(s.t().waitForExit()) << s.t().screenText();
    EXPECT_EQ(s.t().exitCode(), 0);
}

// Debian's own checks: no error and no warning. The package scripts/package.sh
// builds (MNEMOVAR_DEB) is built with Debian's flags, so it has no remark at
// all; one packed from a test build lacks their hardening, which lintian notes.
TEST_F(PackageTest, LintianFindsNoErrorOrWarning) {
    if (!haveTool("lintian")) SKIP_UNLESS_CI("lintian is missing (scripts/deps.sh installs it)");
    const fs::path log = tmp.path() / "lintian.log";
    EXPECT_TRUE(run("lintian --fail-on error,warning --display-info '" + deb.string() + "'", log))
        << readFile(log);
    const std::string found = readFile(log);
    const std::string refused = std::getenv("MNEMOVAR_DEB") != nullptr ? "EWI" : "EW";
    std::string tags;  // the lines of the levels refused: "E: mnemovar: tag ..."
    std::istringstream lines(found);
    for (std::string line; std::getline(lines, line);)
        if (line.size() > 3 && line.compare(1, 2, ": ") == 0 &&
            refused.find(line[0]) != std::string::npos)
            tags += line + "\n";
    EXPECT_EQ(tags, "") << found;
}
