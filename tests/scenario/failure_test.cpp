// Operations that meet a failure outside the program come back to the menu
// with the pairs in memory as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "term/failures.h"
#include "runtime/errors.h"
#include "support/files.h"
#include "support/program_fixture.h"
#include "support/scoped_env.h"

namespace fs = std::filesystem;
using testing_support::ProgramHarness;
using testing_support::textAt;
using testing_support::trimmedRow;

namespace {

class FailureTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = fs::current_path();
        fs::current_path(dir_.path());
    }
    void TearDown() override { fs::current_path(previous_); }

    testing_support::TempDir dir_;
    testing_support::ScopedEnv lpt1_{"LPT1", "/dev/full"};

private:
    fs::path previous_;
};

const std::vector<std::pair<std::string, std::string>> Pairs = {
    {"Capital of France?", "Paris"}, {"Capital of Italy?", "Rome"}, {"Capital of Spain?", "Madrid"}};

}  // namespace

TEST_F(FailureTest, FailedOperationShowsItsMessageThenTheMenuWithThePairsKept) {
    // Two pairs and then a question without its answer.
    testing_support::writeFile("SHORT.DTA", "q1\r\na1\r\nq2\r\na2\r\nq3\r\n");
    struct Case {
        const char* what;
        std::vector<std::string> lines;  // the choice and the answers to its prompts
        int row;                         // where the message stands
        std::string message;
    } cases[] = {
        {"load of a missing file", {"2", "TAL"}, 5, "File not found: TAL.DTA"},
        {"load of a file that ends too soon", {"2", "SHORT"}, 5, "Input past end of SHORT.DTA (line 6)"},
        {"save into a missing folder", {"4", "NODIR\\X"}, 12, "Path not found: NODIR\\X.DTA"},
        {"printer that fails", {"5", "Y"}, 13,
         "printer LPT1 (/dev/full): out of paper (No space left on device)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramHarness h;
        h.setPairs(Pairs);
        h.store->pair(1).reply = "LYON";
        for (const std::string& line : c.lines) h.con.typeLine(line);
        h.con.type("x");  // the key at the continue prompt
        EXPECT_EQ(h.runMenu(), "");

        const plat::TextScreen* failed = h.con.screenAtLastRead('x');
        ASSERT_NE(failed, nullptr);
        EXPECT_EQ(trimmedRow(*failed, c.row), c.message);
        EXPECT_EQ(failed->cell(c.row, 1).fg, 14);
        EXPECT_EQ(textAt(*failed, 24, 25, 29), "< PRESS ANY KEY TO CONTINUE >");
        EXPECT_EQ(h.at(1, 36, 8), "MNEMOVAR");  // the menu, drawn afresh after the key
        ASSERT_EQ(h.store->pairCount, 3);
        for (std::size_t k = 1; k <= Pairs.size(); ++k) {
            EXPECT_EQ(h.store->pair(k).question, Pairs[k - 1].first);
            EXPECT_EQ(h.store->pair(k).answer, Pairs[k - 1].second);
        }
        EXPECT_EQ(h.store->pair(1).reply, "LYON");
    }
}

// A keyboard that ends as the real one does when its input is closed.
struct EndingConsole : testing_support::ScriptedConsole {
    plat::Key waitKey() override {
        if (keysLeft() == 0) throw plat::KeyboardEnded("the keyboard input ended");
        return ScriptedConsole::waitKey();
    }
};

TEST_F(FailureTest, EndOfTheKeyboardInsideAnOperationStillEndsTheRun) {
    EndingConsole con;
    rt::Runtime run(con);
    auto store = std::make_unique<drill::PairStore>();
    con.typeLine("2");
    con.typeLine("TAL");  // fails; the continue prompt then finds no key
    try {
        drill::mainMenu(run, *store);
    } catch (const rt::FatalError& e) {
        EXPECT_EQ(e.number(), rt::err::InputPastEnd);
        EXPECT_EQ(trimmedRow(con.screen(), 5), "File not found: TAL.DTA");
        return;
    }
    ADD_FAILURE() << "the run went on without a keyboard";
}
