/*
 * Installs the build into a throwaway prefix for each test and checks the result: the files, the
 * text of the manual pages, how man renders them, and a drill played with the installed program.
 * The man tests run man as a child process under a chosen LANG and look at its status and output;
 * they need man and a freshly built Latin-1 locale, and otherwise take the SKIP_UNLESS_CI path.
 * The cache test runs man three times for each case: to fill the cache, to read from it, and to
 * format the page anew as the reference.
 */
#include <gtest/gtest.h>

#include <regex>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "drill/version.h"
#include "support/child_process.h"
#include "support/ci.h"
#include "support/mnemovar_session.h"
#include "support/test_locale.h"

namespace fs = std::filesystem;
using testing_support::MnemovarSession;
using testing_support::PtyOptions;
using testing_support::readFile;
using testing_support::TempDir;

namespace {

// The build installed into a fresh prefix of its own.
class InstallTest : public ::testing::Test {
protected:
    // GoogleTest makes a new fixture for each test, so each one pays for an install and shares no
    // files with the others. A failed assertion here is fatal and keeps the test body from running
    // on a half-filled prefix.
    void SetUp() override {
        // The log lies beside the prefix, not in it, and is shown only when the install fails.
        const fs::path log = tmp.path() / "install.log";
        const std::string command = "cmake --install '" MNEMOVAR_BINARY_DIR "' --prefix '" +
                                    root.string() + "' >'" + log.string() + "' 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << readFile(log);
    }
    TempDir tmp;
    // Built from tmp, so it has to be declared after it: members are initialised in the order of
    // their declaration.
    const fs::path root = tmp.path() / "usr";
};

}  // namespace

TEST_F(InstallTest, ProgramsSampleAndManualPagesLandUnderThePrefix) {
    const fs::path source = MNEMOVAR_SOURCE_DIR;
    struct Installed {
        const char* path;
        const char* sameAs;  // the source file it is a copy of, or nullptr
        bool program;
    } files[] = {
        {"bin/mnemovar", nullptr, true},
        {"bin/elitepitch", nullptr, true},
        {"share/mnemovar/TALO.DTA", "data/TALO.DTA", false},
        {"share/doc/mnemovar/LICENSE", "LICENSE", false},
        {"share/doc/mnemovar/README.md", "README.md", false},
    };
    for (const Installed& f : files) {
        const fs::path p = root / f.path;
        ASSERT_TRUE(fs::is_regular_file(p)) << p;
        if (f.program) {
            EXPECT_EQ(::access(p.c_str(), X_OK), 0) << p;
        } else {
            // sameAs is null only in the program rows, which took the other branch, so a new row
            // that is not a program must name its source file.
            EXPECT_EQ(readFile(p), readFile(source / f.sameAs)) << p;
        }
    }
}

// The pages name the version and where the sample is under this prefix.
TEST_F(InstallTest, ManualPagesNameTheVersionAndTheInstalledSample) {
    for (const char* page : {"mnemovar.1", "elitepitch.1"}) {
        SCOPED_TRACE(page);
        const std::string text = readFile(root / "share/man/man1" / page);
        ASSERT_FALSE(text.empty());
        EXPECT_NE(text.find("\"mnemovar " + std::string(drill::Version) + "\""), std::string::npos);
        EXPECT_FALSE(std::regex_search(text, std::regex("@[A-Z_]+@")));  // nothing left unfilled
    }
    const std::string page = readFile(root / "share/man/man1/mnemovar.1");
    const std::string sample = (root / "share/mnemovar/TALO.DTA").string();
    EXPECT_NE(page.find("cp " + sample + " ."), std::string::npos);
    // CMake's default prefix on Unix. Finding it would mean the page was filled in with that
    // default and not with the prefix given to this install.
    EXPECT_EQ(page.find("/usr/local"), std::string::npos);
}

namespace {

// What man wrote when run with LANG as given (unset, or a locale from LOCPATH)
// and nothing else of the caller's locale or man settings.
struct ManRun {
    int status;
    std::string out, err;
};

// Runs man to its end, up to 60 seconds, with both output streams captured apart, so that a
// warning can be told from page text.
ManRun runMan(std::vector<std::string> argv, const std::optional<std::string>& lang,
              const std::string& locpath) {
    const std::optional<std::string> unset;
    testing_support::ProcessOptions o;
    o.argv = std::move(argv);
    // LC_ALL and LC_CTYPE would override LANG if the caller's values stayed in force. The fixed
    // width makes lines break at the same places in every run, which comparing two outputs relies
    // on, and cat as the pager keeps man from waiting for a key.
    o.env = {{"LC_ALL", unset},   {"LC_CTYPE", unset}, {"LC_MESSAGES", unset},
             {"LANGUAGE", unset}, {"LANG", lang},      {"LOCPATH", locpath},
             {"MANWIDTH", "80"},  {"MANOPT", unset},   {"MANROFFOPT", unset},
             {"MANPATH", unset},  {"PAGER", "cat"},    {"MANPAGER", "cat"}};
    o.out = testing_support::Stream::pipe();
    o.err = testing_support::Stream::pipe();
    testing_support::ChildProcess man(o);
    EXPECT_TRUE(man.wait(std::chrono::seconds(60)));
    return {man.exitCode(), man.stdoutText(), man.stderrText()};
}

// The first line where two outputs differ, both ways, for a failure's message.
std::string firstDifference(const std::string& a, const std::string& b) {
    std::istringstream as(a), bs(b);
    std::string la, lb;
    for (int line = 1;; ++line) {
        const bool moreA = static_cast<bool>(std::getline(as, la));
        const bool moreB = static_cast<bool>(std::getline(bs, lb));
        if (!moreA && !moreB) return "no difference";
        // Where one text has ended and the other goes on with an empty line, la and lb can be
        // equal, so the two flags have to be compared as well.
        if (la != lb || moreA != moreB)
            return "line " + std::to_string(line) + ":\n  " + (moreA ? la : "(end)") + "\n  " + (moreB ? lb : "(end)");
    }
}

// The shell's exit status is the answer: 0 when it finds man on the PATH.
bool haveMan() { return std::system("command -v man >/dev/null 2>&1") == 0; }

constexpr const char* Pages[] = {"mnemovar.1", "elitepitch.1"};

}  // namespace

// man formats the pages without a word from troff in every kind of locale:
// ASCII (LANG unset, as on a minimal system, or C), UTF-8 and an 8-bit set.
TEST_F(InstallTest, ManualPagesFormatWithoutWarningsInEveryLocale) {
    if (!haveMan()) SKIP_UNLESS_CI("man is missing (Debian package man-db; scripts/deps.sh installs it)");
    const std::string latin1 = testing_support::builtLocale("en_US", "ISO-8859-1", "en_US.ISO-8859-1");
    if (latin1.empty()) SKIP_UNLESS_CI("localedef cannot build en_US.ISO-8859-1 (Debian package: locales)");
    const struct {
        const char* name;
        std::optional<std::string> lang;
    } locales[] = {{"LANG unset", std::nullopt}, {"C", "C"}, {"C.UTF-8", "C.UTF-8"},
                   {"en_US.ISO-8859-1", "en_US.ISO-8859-1"}};
    for (const char* page : Pages) {
        for (const auto& locale : locales) {
            SCOPED_TRACE(std::string(page) + ", " + locale.name);
            // With -l man takes the page by its path, so no search of the manual path can pick up
            // another copy. The formatter's warnings go to standard error and need not change the
            // exit status, hence the separate check that err is empty.
            const ManRun man = runMan({"man", "--warnings", "-l", (root / "share/man/man1" / page).string()},
                                      locale.lang, latin1);
            EXPECT_EQ(man.status, 0);
            EXPECT_EQ(man.err, "");
            // Guards against a run that succeeds but prints no page.
            EXPECT_NE(man.out.find("NAME"), std::string::npos);
        }
    }
}

// man keeps a page as formatted for the first reader's locale (its cache of
// formatted pages) and shows that copy to every later reader, whatever their
// locale: each must still get the page as formatted for their own.
TEST_F(InstallTest, ManualPagesFromMansCacheReadRightInAnotherLocale) {
    if (!haveMan()) SKIP_UNLESS_CI("man is missing (Debian package man-db; scripts/deps.sh installs it)");
    const std::string latin1 = testing_support::builtLocale("en_US", "ISO-8859-1", "en_US.ISO-8859-1");
    if (latin1.empty()) SKIP_UNLESS_CI("localedef cannot build en_US.ISO-8859-1 (Debian package: locales)");
    const fs::path manDir = root / "share/man";
    const std::optional<std::string> unset;
    // Each change of locale is tried in both directions for UTF-8 with ASCII and for UTF-8 with
    // Latin-1, since the copy kept depends on who reads first.
    const struct {
        const char* name;
        std::optional<std::string> first, then;
    } orders[] = {
        {"C.UTF-8, then LANG unset", "C.UTF-8", unset},
        {"LANG unset, then C.UTF-8", unset, "C.UTF-8"},
        {"C.UTF-8, then en_US.ISO-8859-1", "C.UTF-8", "en_US.ISO-8859-1"},
        {"en_US.ISO-8859-1, then C.UTF-8", "en_US.ISO-8859-1", "C.UTF-8"},
    };
    // Counts on across both pages, so the two pages with four orders each use cache1 to cache8 and
    // no case finds a copy left by another.
    int n = 0;
    for (const char* page : Pages) {
        const std::string name = fs::path(page).stem().string();
        for (const auto& order : orders) {
            SCOPED_TRACE(std::string(page) + ": " + order.name);
            // A cache of man's own for this pair of readers, named in a configuration file.
            const fs::path cache = tmp.path() / ("cache" + std::to_string(++n));
            // The copies of section 1 go here. It starts empty, so a file found after the first
            // run can only come from that run.
            fs::create_directories(cache / "cat1");
            const fs::path config = tmp.path() / ("man" + std::to_string(n) + ".conf");
            // The temporary stream is closed at the end of this statement, so the file is complete
            // before man reads it.
            std::ofstream(config) << "MANDB_MAP " << manDir.string() << " " << cache.string() << "\n";
            // Looked up by name through -M, not opened with -l, because only a page found in a
            // mapped manual tree uses the cache.
            const std::vector<std::string> byName = {"man", "-C", config.string(), "-M", manDir.string(), "1", name};
            const ManRun first = runMan(byName, order.first, latin1);
            ASSERT_EQ(first.status, 0) << first.err;
            // Without a kept copy the second run would format the page itself and match the
            // reference without the cache being tried at all.
            ASSERT_FALSE(fs::is_empty(cache / "cat1"))
                << "man kept no formatted copy; the test proves nothing";
            const ManRun then = runMan(byName, order.then, latin1);
            EXPECT_EQ(then.status, 0) << then.err;
            // The reference: the same page formatted straight from its file for the second
            // reader's locale.
            const ManRun fresh = runMan({"man", "-l", (manDir / "man1" / page).string()}, order.then, latin1);
            ASSERT_EQ(fresh.status, 0) << fresh.err;
            EXPECT_TRUE(then.out == fresh.out) << "from the cache, then as formatted for this locale, "
                                               << firstDifference(then.out, fresh.out);
        }
    }
}

TEST_F(InstallTest, SampleIsThreePairsWithCrLfLineEnds) {
    const std::string data = readFile(root / "share/mnemovar/TALO.DTA");
    // Checked first because size() - 2 would wrap round on a shorter file and make substr throw.
    ASSERT_GE(data.size(), 2u);
    ASSERT_EQ(data.substr(data.size() - 2), "\r\n");
    int lines = 0;
    // Each pass takes one line and moves past its CRLF: in "ab\r\ncd\r\n" at goes 0, 4, 8 and
    // stops at the size, with lines at 2.
    for (std::size_t at = 0; at < data.size(); ++lines) {
        const std::size_t end = data.find("\r\n", at);
        ASSERT_NE(end, std::string::npos);
        const std::string line = data.substr(at, end - at);
        SCOPED_TRACE("line " + std::to_string(lines + 1));
        // Has to be fatal, as front() and back() below need at least one character.
        ASSERT_FALSE(line.empty());
        // Catches a CR or LF standing alone inside a line, and the 0x1A that DOS programs used as
        // an end-of-file mark.
        EXPECT_EQ(line.find_first_of("\r\n\x1a"), std::string::npos);
        EXPECT_NE(line.front(), ' ');
        EXPECT_NE(line.back(), ' ');
        at = end + 2;
    }
    // Three pairs, each a question line and an answer line.
    EXPECT_EQ(lines, 6);
}

TEST_F(InstallTest, InstalledProgramDrillsOnTheInstalledSample) {
    PtyOptions o;
    o.program = (root / "bin/mnemovar").string();
    MnemovarSession s("/usr/bin:/bin", false, o);
    // The session owns the directory, so the copy can only be made once it exists, and it must be
    // there before choice 2 lists the question files.
    fs::copy_file(root / "share/mnemovar/TALO.DTA", s.dir.path() / "TALO.DTA");
    ASSERT_TRUE(s.atMenu()) << s.t().screenText();
    s.line("2");
    ASSERT_TRUE(s.t().waitForText("GIVE NAME OF FILE NOW")) << s.t().screenText();
    EXPECT_NE(s.t().screenText().find("TALO.DTA"), std::string::npos);
    // An empty name takes the default file, so the question awaited next shows that the copied
    // sample was loaded.
    s.line("");
    ASSERT_TRUE(s.t().waitForText(
        "\"In what year did Christopher Columbus first reach the Americas?\""))
        << s.t().screenText();
    s.line("1492");
    ASSERT_TRUE(s.t().waitForText("GREAT....YOU GOT IT !")) << s.t().screenText();
}
