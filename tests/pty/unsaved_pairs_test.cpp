// Pairs typed and not saved are kept in the user's state folder when the run
// ends any other way than by a save of them, with one line on standard error
// after the screen is given back; a run with nothing unsaved writes nothing.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "support/mnemovar_session.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

const std::string KeptLine = "mnemovar: the pairs typed and not saved are kept in ";

// Two pairs, one with letters of code page 437 beyond ASCII (é, è).
const std::vector<std::pair<std::string, std::string>> Pairs = {{"Capital of France?", "Paris"},
                                                                {"Caf\xC3\xA9?", "cr\xC3\xA8me"}};
// As a save of them writes them.
const std::string PairsFile = "Capital of France?\r\nParis\r\nCaf\x82?\r\ncr\x8Ame\r\n";

fs::path stateOf(MnemovarSession& s) { return s.dir.path() / "state"; }

// The files in the state folder's mnemovar/.
std::vector<fs::path> keptFiles(const fs::path& state) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(state / "mnemovar", ec)) files.push_back(entry.path());
    return files;
}

// One kept file, for the user alone, named for the time and holding bytes;
// the one line that names it, after the terminal was given back (autowrap on
// again). Its place in the output, or npos.
std::size_t expectKept(MnemovarSession& s, const std::string& bytes) {
    const std::vector<fs::path> files = keptFiles(stateOf(s));
    EXPECT_EQ(files.size(), 1u) << s.t().output();
    if (files.size() != 1) return std::string::npos;
    EXPECT_TRUE(std::regex_match(files[0].filename().string(), std::regex(R"(unsaved-\d{8}-\d{6}\.DTA)")))
        << files[0];
    EXPECT_EQ(readFile(files[0]), bytes);
    EXPECT_EQ(fs::status(files[0]).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    const std::string& out = s.t().output();
    const std::size_t line = out.find(KeptLine + files[0].string() + "\r\n");
    EXPECT_NE(line, std::string::npos) << out;
    EXPECT_GT(line, out.rfind("\x1b[?7h")) << out;
    EXPECT_EQ(out.find(KeptLine, line + 1), std::string::npos) << "one line only";
    return line;
}

void quitWithQ(MnemovarSession& s) {
    s.line("Q");
    ASSERT_TRUE(s.t().waitForText("DO YOU REALLY WANT TO END (Y/N)?"));
    s.t().send("Y");
}

}  // namespace

TEST(UnsavedPairs, KeptOnEveryWayOutOfTheRun) {
    struct Case {
        const char* how;
        std::function<void(MnemovarSession&)> end;
        int status, sig;
        bool launcher = false;
    } cases[] = {
        {"choice 7", [](MnemovarSession& s) { s.line("7"); }, 0, 0},
        {"Q and Y, handing over to MENUHOST", quitWithQ, 0, 0, true},
        {"Ctrl-C", [](MnemovarSession& s) { s.t().send("\x03"); }, -1, SIGINT},
        {"SIGTERM", [](MnemovarSession& s) { s.t().signal(SIGTERM); }, -1, SIGTERM},
        {"a hang-up", [](MnemovarSession& s) { s.t().signal(SIGHUP); }, -1, SIGHUP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        TempDir bin;
        writeMenuhostStub(bin.path(), bin.path() / "mark");
        MnemovarSession s(c.launcher ? bin.path().string() + ":/usr/bin:/bin" : "/usr/bin:/bin");
        ASSERT_TRUE(s.atMenu());
        ASSERT_TRUE(s.typePairs(Pairs)) << s.t().screenText();
        c.end(s);
        ASSERT_TRUE(s.t().waitForExit()) << s.t().screenText();
        EXPECT_EQ(s.t().exitCode(), c.status);
        EXPECT_EQ(s.t().termSignal(), c.sig);
        const std::size_t line = expectKept(s, PairsFile);
        if (c.launcher) {
            EXPECT_LT(line, s.t().output().find("MENUHOST here"));
        }
    }
}

TEST(UnsavedPairs, KeptWhenTheKeyboardEnds) {
    PtyOptions o;
    o.program = "/bin/sh";
    o.args = {"-c", "printf 'x1\\n Q1\\nA1\\n0\\nE\\n' | exec \"$0\"", mnemovarPath()};
    MnemovarSession s("/usr/bin:/bin", false, o);
    ASSERT_TRUE(s.t().waitForExit()) << s.t().screenText();
    EXPECT_EQ(s.t().exitCode(), 62);
    expectKept(s, "Q1\r\nA1\r\n");
}

// Ended halfway through an entry: its whole pairs, and after them the pairs
// typed before that it has not written over yet; never half a pair.
TEST(UnsavedPairs, AnEntryCutShortKeepsWholePairsOnly) {
    MnemovarSession s;
    ASSERT_TRUE(s.atMenu());
    PtySession& t = s.t();
    ASSERT_TRUE(s.typePairs({{"Q1", "A1"}, {"Q2", "A2"}, {"Q3", "A3"}}));
    // Choice 1 again: a pair, then a question without its answer.
    const std::pair<const char*, const char*> steps[] = {
        {"1\r", "< PRESS ANY KEY TO CONTINUE >"},    {" ", "THIS IS QUESTION # 1 YOU ARE ENTERING:"},
        {"New 1\r", "NOW ENTER THE ANSWER....."},      {"Answer 1\r", "THIS IS QUESTION # 2 YOU ARE ENTERING:"},
        {"New 2\r", "NOW ENTER THE ANSWER....."}};
    for (const auto& [keys, shown] : steps) {
        t.send(keys);
        ASSERT_TRUE(t.waitForText(shown)) << t.screenText();
    }
    t.signal(SIGTERM);
    ASSERT_TRUE(t.waitForExit());
    expectKept(s, "New 1\r\nAnswer 1\r\nQ2\r\nA2\r\nQ3\r\nA3\r\n");
}

TEST(UnsavedPairs, NothingUnsavedWritesNothing) {
    struct Case {
        const char* what;
        std::function<void(MnemovarSession&)> before;
    } cases[] = {
        {"nothing typed", [](MnemovarSession&) {}},
        {"typed, then saved",
         [](MnemovarSession& s) {
             ASSERT_TRUE(s.typePairs(Pairs));
             s.line("4");
             ASSERT_TRUE(s.t().waitForText("(NOTE: THE  `.DTA' EXTENSION IS AUTOMATICALLY ADDED)?"));
             s.line("SAVED");
             ASSERT_TRUE(s.atMenu()) << s.t().screenText();
         }},
        {"typed, then a file loaded in their place",
         [](MnemovarSession& s) {
             writeFile(s.dir.path() / "TALO.DTA", "Q\r\nA\r\n");
             ASSERT_TRUE(s.typePairs(Pairs));
             s.line("2");
             ASSERT_TRUE(s.t().waitForText("GIVE NAME OF FILE NOW  (filename.ext) OR <RETURN>?"));
             s.line("");
             ASSERT_TRUE(s.t().waitForText("ENTER THE LETTER 'E' TO END")) << s.t().screenText();
             s.line("E");
             ASSERT_TRUE(s.atMenu()) << s.t().screenText();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MnemovarSession s;
        ASSERT_TRUE(s.atMenu());
        c.before(s);
        s.line("7");
        ASSERT_TRUE(s.t().waitForExit()) << s.t().screenText();
        EXPECT_EQ(s.t().exitCode(), 0);
        EXPECT_FALSE(fs::exists(stateOf(s)));
        EXPECT_EQ(s.t().output().find("mnemovar: the pairs"), std::string::npos) << s.t().output();
    }
}

TEST(UnsavedPairs, AFolderThatCannotBeMadeIsToldOf) {
    PtyOptions o;
    o.setEnv = {{"XDG_STATE_HOME", "/proc/self/no-such-folder"}};
    MnemovarSession s("/usr/bin:/bin", false, o);
    ASSERT_TRUE(s.atMenu());
    ASSERT_TRUE(s.typePairs(Pairs));
    s.t().send("\x03");
    ASSERT_TRUE(s.t().waitForExit());
    EXPECT_EQ(s.t().termSignal(), SIGINT);
    EXPECT_NE(s.t().output().find("mnemovar: the pairs typed and not saved could not be kept in "
                                  "/proc/self/no-such-folder/mnemovar ("),
              std::string::npos)
        << s.t().output();
}

// As the manual says: copied into a folder, a kept file is loaded like any other.
TEST(UnsavedPairs, AKeptFileLoadsBackAsThePairs) {
    MnemovarSession first;
    ASSERT_TRUE(first.atMenu());
    ASSERT_TRUE(first.typePairs(Pairs));
    first.line("7");
    ASSERT_TRUE(first.t().waitForExit());
    const std::vector<fs::path> files = keptFiles(stateOf(first));
    ASSERT_EQ(files.size(), 1u);
    MnemovarSession second;
    fs::copy_file(files[0], second.dir.path() / "KEPT.DTA");
    ASSERT_TRUE(second.atMenu());
    PtySession& t = second.t();
    second.line("2");
    ASSERT_TRUE(t.waitForText("GIVE NAME OF FILE NOW  (filename.ext) OR <RETURN>?"));
    second.line("KEPT");
    ASSERT_TRUE(t.waitForText("\"Capital of France?\"")) << t.screenText();
    second.line("Paris");
    ASSERT_TRUE(t.waitForText("< PRESS ANY KEY TO CONTINUE >")) << t.screenText();
    t.send(" ");
    ASSERT_TRUE(t.waitForText("\"Caf\xC3\xA9?\"")) << t.screenText();
}
