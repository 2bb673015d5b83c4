// File names cross between the screen (code page 437) and the file system (UTF-8).
#include <gtest/gtest.h>

#include <filesystem>

#include "drill/operations.h"
#include "support/mnemovar_session.h"
#include "support/program_fixture.h"

namespace fs = std::filesystem;
using testing_support::ProgramTest;
using testing_support::readFile;
using testing_support::writeFile;

namespace {

// Makes a temporary folder the current directory for each test, because the tests give file names
// without a folder.
class SystemNamesTest : public ProgramTest {
protected:
    void SetUp() override {
        previous_ = fs::current_path();
        fs::current_path(dir_.path());
    }
    // This runs before the members are destroyed, so the temporary folder is no longer the current
    // directory when dir_ goes.
    void TearDown() override { fs::current_path(previous_); }

    testing_support::TempDir dir_;
    fs::path previous_;
};

TEST_F(SystemNamesTest, ListedNamesAreTheScreensAndLoadAsListed) {
    struct Case {
        std::string onDisk;  // UTF-8
        std::string listed;  // code page 437
    };
    const std::vector<Case> cases = {
        {"na\xC3\xAFve.DTA", "na\x8bve.DTA"},       // ï has a PC form
        {"\xE6\x97\xA5.DTA", "?.DTA"},              // 日 has none
        {"PLAIN.DTA", "PLAIN.DTA"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.listed);
        writeFile(c.onDisk, "Question of " + c.onDisk + "\r\nA\r\n");
        con.typeLine(c.listed);
        run([&] { drill::loadQuestionFile(rt, *store); });
        // Picks the screen that stood when Enter was first read, which is while the load prompt
        // was still open.
        const plat::TextScreen* loadScreen = con.screenAtFirstRead('\r');
        ASSERT_NE(loadScreen, nullptr);
        EXPECT_NE(loadScreen->rowText(1).find(c.listed), std::string::npos) << loadScreen->rowText(1);
        EXPECT_EQ(store->questions[1], "Question of " + c.onDisk);
        fs::remove(c.onDisk);
        // A fresh console drops the recorded reads, so the next case finds its own first Enter and
        // not this one's.
        con = testing_support::ScriptedConsole{};
    }
}

TEST_F(SystemNamesTest, ATypedAccentedNameIsSavedInUtf8) {
    setPairs({{"q", "a"}});
    // The byte \x82 is é in code page 437, and \xC3\xA9 is the same letter in UTF-8. The name is
    // typed without an extension, and the saved file has .DTA added.
    con.typeLine("caf\x82");
    run([&] { drill::saveQuestionFile(rt, *store); });
    EXPECT_TRUE(fs::exists("caf\xC3\xA9.DTA"));
    EXPECT_FALSE(fs::exists("caf\x82.DTA"));
    EXPECT_EQ(readFile("caf\xC3\xA9.DTA"), "q\r\na\r\n");
}

}  // namespace
