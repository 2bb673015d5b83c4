// File names cross between the screen (code page 437) and the file system (UTF-8).
#include <gtest/gtest.h>

#include <filesystem>

#include "drill/operations.h"
#include "support/files.h"
#include "support/program_fixture.h"

namespace fs = std::filesystem;
using testing_support::ProgramTest;
using testing_support::readFile;
using testing_support::writeFile;

namespace {

// Runs in a folder of its own, as the current directory.
class SystemNamesTest : public ProgramTest {
protected:
    testing_support::TempDir dir_;
    testing_support::CurrentDir here_{dir_.path()};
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
        writeFile(c.onDisk, "Question of " + c.listed + "\r\nA\r\n");
        con.typeLine(c.listed);
        run([&] { drill::loadQuestionFile(runtime, *store); });
        const plat::TextScreen* loadScreen = con.screenAtFirstRead('\r');
        ASSERT_NE(loadScreen, nullptr);
        EXPECT_NE(loadScreen->rowText(1).find(c.listed), std::string::npos) << loadScreen->rowText(1);
        EXPECT_EQ(store->pair(1).question, "Question of " + c.listed);
        fs::remove(c.onDisk);
        con = testing_support::ScriptedConsole{};
    }
}

TEST_F(SystemNamesTest, ATypedAccentedNameIsSavedInUtf8AndLoadsBack) {
    setPairs({{"q", "a"}});
    con.typeLine("caf\x82");
    run([&] { drill::saveQuestionFile(runtime, *store); });
    EXPECT_TRUE(fs::exists("caf\xC3\xA9.DTA"));
    EXPECT_FALSE(fs::exists("caf\x82.DTA"));
    EXPECT_EQ(readFile("caf\xC3\xA9.DTA"), "q\r\na\r\n");

    // And it loads by the same typed name.
    store->pair(1).question = "other";
    con = testing_support::ScriptedConsole{};
    con.typeLine("caf\x82");
    run([&] { drill::loadQuestionFile(runtime, *store); });
    EXPECT_EQ(store->pair(1).question, "q");
}

}  // namespace

namespace {

// Question files written by today's editors are read and written back in UTF-8.
TEST_F(SystemNamesTest, QuestionFilesKeepTheirEncodingThroughLoadAndSave) {
    struct Case {
        std::string name;
        std::string bytes;
        std::string firstQuestion;  // code page 437, as the drill shows it
        bool noteShown;             // characters were replaced: a note before the drill
    };
    const std::vector<Case> cases = {
        {"UTF8.DTA", "Caf\xC3\xA9 au lait?\r\nYes\r\nNi\xC3\xB1o\r\nBoy\r\n", "Caf\x82 au lait?", false},
        {"BOM.DTA", "\xEF\xBB\xBF" "Caf\xC3\xA9\r\nA\r\n", "Caf\x82", false},
        {"DOS.DTA", "Caf\x82 cr\x8A" "me\r\n\xB0\xDB\r\n", "Caf\x82 cr\x8A" "me", false},
        {"ASCII.DTA", "plain\r\nA\r\n", "plain", false},
        {"BROKEN.DTA", "Caf\xC3\xA9 then \x82\r\nA\r\n", "Caf\xC3\xA9 then \x82", false},
        // Beta, mu and the ohm sign share the glyphs of \xE1, \xE6 and \xEA, yet stay themselves.
        {"GLYPHS.DTA", "\xCE\xB2 \xCE\xBC \xE2\x84\xA6\r\nA\r\n", "\xE1 \xE6 \xEA", false},
        {"NO_PC.DTA", "5 \xE2\x82\xAC\r\n\xE6\x97\xA5 \xF0\x9F\x98\x80\r\n", "5 ?", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(c.name, c.bytes);
        con = testing_support::ScriptedConsole{};
        con.typeLine(c.name);
        run([&] { drill::loadQuestionFile(runtime, *store); });
        EXPECT_EQ(store->pair(1).question, c.firstQuestion);
        // The drill starts at once, unless the note about replaced characters comes first.
        EXPECT_EQ(row(3) == "WHAT IS THE EXACT ANSWER (YOU WILL HAVE 3 TRIES).", !c.noteShown) << row(3);
        con = testing_support::ScriptedConsole{};
        con.typeLine(c.name);
        run([&] { drill::saveQuestionFile(runtime, *store); });
        EXPECT_EQ(readFile(c.name), c.bytes) << "saved back byte for byte";
    }
}

TEST_F(SystemNamesTest, CharactersWithNoPcFormAreReplacedAndCounted) {
    writeFile("EURO.DTA", "5 \xE2\x82\xAC and 3 \xE2\x82\xAC\r\n\xE6\x97\xA5\r\n");
    con.typeLine("EURO");
    con.type(" ");
    run([&] { drill::loadQuestionFile(runtime, *store); });
    EXPECT_EQ(store->pair(1).question, "5 ? and 3 ?");
    EXPECT_EQ(store->pair(1).answer, "?");
    const plat::TextScreen* note = con.screenAtFirstRead(' ');
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(testing_support::trimmedRow(*note, 6), "3 CHARACTERS WITH NO PC FORM SHOWN AS ?");
}

// Pairs typed in read back as typed, however their code page 437 bytes look.
TEST_F(SystemNamesTest, TypedPairsSavedReadBackAsTyped) {
    struct Case {
        const char* what;
        std::string question, answer;
        std::string saved;
    };
    const std::vector<Case> cases = {
        {"DOS text", "Caf\x82", "\xB0\xDB", "Caf\x82\r\n\xB0\xDB\r\n"},
        {"box drawing whose bytes are valid UTF-8", "Box \xC9\xBA", "\xC8\xBC", "Box \xC9\xBA\r\n\xC8\xBC\r\n"},
        {"box drawing whose bytes would read as Greek", "\xCE\xBB", "x",
         "\xEF\xBB\xBF\xE2\x95\xAC\xE2\x95\x97\r\nx\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::ProgramHarness typed;
        typed.setPairs({{c.question, c.answer}});
        typed.con.typeLine("TYPED");
        typed.run([&] { drill::saveQuestionFile(typed.runtime, *typed.store); });
        EXPECT_EQ(readFile("TYPED.DTA"), c.saved);

        testing_support::ProgramHarness h;
        h.con.typeLine("TYPED");
        h.run([&] { drill::loadQuestionFile(h.runtime, *h.store); });
        EXPECT_EQ(h.store->pair(1).question, c.question);
        EXPECT_EQ(h.store->pair(1).answer, c.answer);
        EXPECT_EQ(h.rowStarting("1 CHARACTER"), 0) << "no character was replaced";
    }
}

}  // namespace
