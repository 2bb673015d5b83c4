/*
 * Saves and loads question files in a temporary folder and checks the bytes on disk, the pairs in
 * memory, the screens and the errors. A file holds two lines for each pair, question then answer,
 * with no count or header. The fixture makes its folder the current one, so that the plain names
 * typed into the prompts and the names used by the checks mean the same files. Keys are queued
 * before an operation runs, and screens from the middle of a dialogue are fetched afterwards from
 * the console's record of its reads.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "drill/operations.h"
#include "runtime/errors.h"
#include "support/files.h"
#include "support/program_fixture.h"

namespace fs = std::filesystem;
using testing_support::ProgramTest;
using testing_support::readFile;
using testing_support::trimmedRow;
using testing_support::writeFile;

namespace {

// The run-time error an operation ends with; number 0 when it ends without one.
struct Failure {
    // Stays 0 when the operation returns normally, so tests can compare it with an error number
    // directly.
    int number = 0;
    std::string message;
};
// Catches only the program's own run-time errors; any other exception passes through and fails the
// test.
Failure failureOf(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const rt::RuntimeError& e) {
        return {e.number(), e.what()};
    }
    return {};
}

// Runs in a folder of its own, as the current directory.
class QuestionFileTest : public ProgramTest {
protected:
    void save(const std::string& answer) {
        con.typeLine(answer);
        run([&] { drill::saveQuestionFile(runtime, *store); });
    }
    // Loads, then lets the drill run into the end of the script.
    void load(const std::string& answer) {
        con.typeLine(answer);
        run([&] { drill::loadQuestionFile(runtime, *store); });
    }
    // Calls the load directly and hands back the error number, or 0 if the load succeeds. The
    // message goes to lastError for a later check.
    int loadError(const std::string& answer) {
        con.typeLine(answer);
        const Failure f = failureOf([&] { drill::loadQuestionFile(runtime, *store); });
        lastError = f.message;
        return f.number;
    }

    std::string lastError;
    testing_support::TempDir dir_;
    // Declared after dir_, whose path it needs, and destroyed before it.
    testing_support::CurrentDir here_{dir_.path()};
};

// Texts that a field-based format would spoil: blanks at the ends, commas and quotes, an empty
// question, an empty answer, and bytes above 127.
const std::vector<std::pair<std::string, std::string>> Awkward = {
    {"  Blanks at either end  ", "a, b, \"c\""},
    {"", "empty question"},
    {"empty answer", ""},
    {"Caf\x82 cr\x8A" "me \xB0\xDB\xFF", "\x80\x81\x9A"},
};

}  // namespace

TEST_F(QuestionFileTest, SaveWritesQuestionThenAnswerLinesWithCrLfAndNothingElse) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> pairs;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"texts as typed", Awkward,
         "  Blanks at either end  \r\na, b, \"c\"\r\n\r\nempty question\r\nempty answer\r\n\r\n"
         "Caf\x82 cr\x8A" "me \xB0\xDB\xFF\r\n\x80\x81\x9A\r\n"},
        {"no pairs", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts with an older file, so the save must replace its contents. With no
        // pairs the result is a file of zero bytes, not the old text.
        writeFile("SAVED.DTA", "old\r\ncontents\r\n");
        testing_support::ProgramHarness h;
        h.setPairs(c.pairs);
        h.con.typeLine("SAVED");
        h.run([&] { drill::saveQuestionFile(h.runtime, *h.store); });
        // Checked apart from the contents, because an empty file and a missing one are different
        // results.
        ASSERT_TRUE(fs::exists("SAVED.DTA"));
        EXPECT_EQ(readFile("SAVED.DTA"), c.bytes);
    }
}

TEST_F(QuestionFileTest, SaveScreenAndTheSavingLine) {
    setPairs({{"q", "a"}});
    // A plain Enter, so the default name TALO.DTA is used.
    save("");
    EXPECT_EQ(row(3), "IF YOU JUST PRESS <RETURN>, THE NAME FOR THE FILE WILL AUTOMATICALLY BE:");
    EXPECT_EQ(row(5), "\"TALO.DTA\"");
    EXPECT_EQ(fg(5, 2), 15);
    EXPECT_EQ(fg(7, 1), 14);
    EXPECT_EQ(row(8), "GIVE IT HERE INSTEAD OF A PLAIN   <RETURN>....");
    // Compared over exactly 54 columns, so the blank after the question mark counts too.
    EXPECT_EQ(at(9, 1, 54), "(NOTE: THE  `.DTA' EXTENSION IS AUTOMATICALLY ADDED)? ");
    EXPECT_EQ(row(10), "");
    EXPECT_EQ(row(11), ".....SAVING FILE CALLED....TALO.DTA");
    EXPECT_EQ(readFile("TALO.DTA"), "q\r\na\r\n");
    EXPECT_EQ(con.count(Kind::KeyRead), 1);  // back to the menu with no pause
}

TEST_F(QuestionFileTest, RoundTripKeepsCountTextsAndOrder) {
    setPairs(Awkward);
    save("RT");
    // The copy keeps the texts to compare with. The store is then replaced by an empty one, so
    // what is found after the load can only have come from the file.
    auto saved = std::make_unique<drill::PairStore>(*store);
    store = std::make_unique<drill::PairStore>();
    // A reply isn't part of the file, so the load must leave this one alone.
    store->pair(1).reply = "UNTOUCHED";
    load("RT");
    ASSERT_EQ(store->pairCount, 4);
    for (int k = 1; k <= 4; ++k) {
        EXPECT_EQ(store->pair(k).question, saved->pair(k).question) << k;
        EXPECT_EQ(store->pair(k).answer, saved->pair(k).answer) << k;
    }
    EXPECT_EQ(store->pair(1).reply, "UNTOUCHED");
    // The drill started on the loaded pairs.
    EXPECT_EQ(row(9), "\"  Blanks at either end  \"");
}

TEST_F(QuestionFileTest, LoadScreenListsTheQuestionFilesThenAsks) {
    writeFile("TALO.DTA", "q\r\na\r\n");
    // The lower-case extension must be listed as well, while the .TXT file must not.
    writeFile("other.dta", "q\r\na\r\n");
    writeFile("NOTES.TXT", "x");
    load("");
    // The drill has the screen now; look at it as the name was read.
    const plat::TextScreen* asked = con.screenAtFirstRead(plat::Key::Enter);
    ASSERT_NE(asked, nullptr);
    const std::string listing = testing_support::trimmedRow(*asked, 1);
    EXPECT_NE(listing.find("TALO.DTA"), std::string::npos) << listing;
    EXPECT_NE(listing.find("other.dta"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("NOTES"), std::string::npos) << listing;
    EXPECT_EQ(testing_support::trimmedRow(*asked, 2), "");
    EXPECT_EQ(testing_support::trimmedRow(*asked, 3),
              "JUST PRESS <RETURN> FOR DEFAULT FILE NAME \"TALO.DTA\"");
    EXPECT_EQ(testing_support::trimmedRow(*asked, 4),
              "GIVE NAME OF FILE NOW  (filename.ext) OR <RETURN>?");
    EXPECT_EQ(asked->cell(4, 1).fg, 14);
    EXPECT_EQ(store->pairCount, 1);
}

TEST_F(QuestionFileTest, LoadWithNoQuestionFilesSaysSoAndGoesOn) {
    writeFile("ONE.TXT", "q\r\na\r\n");
    // Has .DTA in the middle of its name only; the listing must go by the end.
    writeFile("MYSET.DTA.TXT", "");
    // Not a .DTA name: ONE.TXT.DTA is opened, and it does not exist.
    EXPECT_EQ(loadError("ONE.TXT"), rt::err::FileNotFound);
    // The last event before the failure still shows the listing, since no drill followed to
    // replace it.
    const plat::TextScreen& asked = con.events().back().screen;
    EXPECT_EQ(testing_support::trimmedRow(asked, 1), "NO FILES MATCH *.DTA");
    EXPECT_NE(lastError.find("ONE.TXT.DTA"), std::string::npos) << lastError;
}

// A name too long is refused with a note; after a key it is asked for again,
// the save on a fresh screen, the load right where the cursor stands.
TEST_F(QuestionFileTest, TooLongNameIsRefusedThenAskedForAgain) {
    struct Text {
        int row, col;
        std::string text;
    };
    struct Case {
        bool saving;
        std::string tooLong, accepted;  // typed
        int noteRow;
        std::string note;
        std::vector<Text> askedAgain;  // the screen as the accepted name is typed
        Text done;                     // the screen at the end
    };
    // The save refuses nine letters; the load takes ten and refuses eleven. In the load case the
    // continue prompt fills columns 25 to 53 of row 24, so the repeated question starts in column
    // 54. Its first 27 characters reach column 80, the rest goes to the next line, and the scroll
    // moves the two parts to rows 23 and 24.
    const std::vector<Case> cases = {
        // save
        {true, "ABCDEFGHI", "OK", 10, "FILE NAME TOO LONG, 8 CHARACTERS OR LESS, PLEASE",
         {{3, 1, "IF YOU JUST PRESS <RETURN>, THE NAME FOR THE FILE WILL AUTOMATICALLY BE:"},
          {9, 1, "(NOTE: THE  `.DTA' EXTENSION IS AUTOMATICALLY ADDED)? "}},
         {11, 1, ".....SAVING FILE CALLED....OK.DTA"}},
        // load, the prompt wrapping and scrolling at the end of row 24
        {false, "ABCDEFGHIJK", "ABCDEFGHIJ", 5,
         "FILENAME TOO LONG, 8 CHARACTERS OR LESS, PLEASE",
         {{23, 25, "< PRESS ANY KEY TO CONTINUE >GIVE NAME OF FILE NOW  (fil"}, {24, 1, "ename.ext) OR <RETURN>? "}},
         {9, 1, "\"q\""}},
    };
    // Needed by the load case only; the save case makes its own OK.DTA.
    writeFile("ABCDEFGHIJ.DTA", "q\r\na\r\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saving ? "save" : "load");
        testing_support::ProgramHarness h;
        if (c.saving) h.setPairs({{"q", "a"}});
        h.con.typeLine(c.tooLong);
        // The key that the continue prompt after the note waits for.
        h.con.type(" ");
        h.con.typeLine(c.accepted);
        h.run([&] {
            if (c.saving) drill::saveQuestionFile(h.runtime, *h.store);
            else drill::loadQuestionFile(h.runtime, *h.store);
        });
        const plat::TextScreen* refused = h.con.screenAtLastRead(' ');
        ASSERT_NE(refused, nullptr);
        EXPECT_EQ(trimmedRow(*refused, c.noteRow), c.note);
        EXPECT_EQ(testing_support::textAt(*refused, 24, 25, 29), "< PRESS ANY KEY TO CONTINUE >");
        // Finds the screen by the first letter of the accepted name. It has to be the last such
        // read, because in the load case the refused name starts with A too.
        const plat::TextScreen* again = h.con.screenAtLastRead(static_cast<std::uint8_t>(c.accepted[0]));
        ASSERT_NE(again, nullptr);
        for (const Text& t : c.askedAgain)
            EXPECT_EQ(testing_support::textAt(*again, t.row, t.col, t.text.size()), t.text) << "row " << t.row;
        EXPECT_EQ(h.at(c.done.row, c.done.col, c.done.text.size()), c.done.text);
        EXPECT_FALSE(fs::exists(c.tooLong + ".DTA"));
        // Both cases end with the same bytes: the save wrote them, and the load must have left its
        // file unchanged.
        EXPECT_EQ(readFile(c.accepted + ".DTA"), "q\r\na\r\n");
        EXPECT_EQ(h.store->pairCount, 1);
        EXPECT_EQ(h.store->pair(1).question, "q");
    }
}

TEST_F(QuestionFileTest, LoadReadsDosFiles) {
    struct Case {
        const char* what;
        std::string bytes;
        // Line ends may be CR LF or LF alone, a closing Ctrl-Z isn't taken as the start of another
        // question, and a last line without a line end still counts as the answer.
        int pairs;
    } cases[] = {
        {"CR LF", "q1\r\na1\r\nq2\r\na2\r\n", 2},
        {"LF only", "q1\na1\nq2\na2\n", 2},
        {"Ctrl-Z after the last line", "q1\r\na1\r\n\x1a", 1},
        {"no line end at the end", "q1\r\na1", 1},
    };
    for (const Case& c : cases) {
        testing_support::ProgramHarness h;
        writeFile("DOS.DTA", c.bytes);
        h.con.typeLine("DOS");
        h.run([&] { drill::loadQuestionFile(h.runtime, *h.store); });
        EXPECT_EQ(h.store->pairCount, c.pairs) << c.what;
        EXPECT_EQ(h.store->pair(1).question, "q1") << c.what;
        EXPECT_EQ(h.store->pair(1).answer, "a1") << c.what;
    }
}

// A load that fails names the file in its report.
TEST_F(QuestionFileTest, FailedLoadsNameTheFile) {
    struct Case {
        const char* what;
        // Keeps a missing file apart from an empty one: the first can't be opened, the second
        // opens but ends before the first question.
        std::optional<std::string> bytes;  // none: no such file
        // Lines are read in twos, so a file that stops after a question is an error. In the last
        // case the extra empty line is taken as a third line, an empty question, and its answer is
        // missing.
        int number;
    } cases[] = {
        {"missing", std::nullopt, rt::err::FileNotFound},
        {"empty", "", rt::err::InputPastEnd},
        {"odd number of lines", "q1\r\na1\r\nq2\r\n", rt::err::InputPastEnd},
        {"an empty line after the last answer", "q1\r\na1\r\n\r\n", rt::err::InputPastEnd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the file of the case before, so that a case without bytes really finds none.
        fs::remove("MYSET.DTA");
        if (c.bytes) writeFile("MYSET.DTA", *c.bytes);
        testing_support::ProgramHarness h;
        h.con.typeLine("MYSET");
        const Failure f = failureOf([&] { drill::loadQuestionFile(h.runtime, *h.store); });
        EXPECT_EQ(f.number, c.number) << f.message;
        EXPECT_NE(f.message.find("MYSET.DTA"), std::string::npos) << f.message;
    }
}

TEST_F(QuestionFileTest, NamesWithFoldersGoToTheOpenAsTyped) {
    // The program runs one folder down, so that ".." leads into the test's own folder.
    fs::create_directories("in/SUB");
    writeFile("TALO.DTA", "out\r\nside\r\n");
    // Taken before the folder changes; afterwards the same relative name would lead to
    // in/TALO.DTA.
    const std::string outside = fs::absolute("TALO.DTA").string();
    fs::current_path("in");
    struct Case {
        const char* typed;
        // Relative to the folder "in". A backslash separates folders just like a slash, and .DTA
        // is added only when it wasn't typed: SUB\NEW becomes SUB/NEW.DTA. The whole text isn't
        // held to the length limit, as SUB/../Z.DTA has 12 characters and passes.
        const char* file;  // what the save writes, or the load reads
    } saves[] = {
        {"../X.DTA", "../X.DTA"},
        {"..\\Y.DTA", "../Y.DTA"},
        {"SUB/../Z.DTA", "Z.DTA"},
        {"SUB\\..\\V.DTA", "V.DTA"},
        {"SUB\\NEW", "SUB/NEW.DTA"},
    };
    for (const Case& c : saves) {
        SCOPED_TRACE(c.typed);
        testing_support::ProgramHarness h;
        // The typed name is also the answer, so each file shows which case wrote it.
        h.setPairs({{"q", c.typed}});
        h.con.typeLine(c.typed);
        h.run([&] { drill::saveQuestionFile(h.runtime, *h.store); });
        EXPECT_EQ(readFile(c.file), std::string("q\r\n") + c.typed + "\r\n");
    }
    for (const std::string& typed : {std::string("../TALO.DTA"), std::string("..\\TALO"), outside}) {
        SCOPED_TRACE(typed);
        testing_support::ProgramHarness h;
        h.con.typeLine(typed);
        h.run([&] { drill::loadQuestionFile(h.runtime, *h.store); });
        EXPECT_EQ(h.store->pairCount, 1);
        EXPECT_EQ(h.store->pair(1).question, "out");
    }
}

TEST_F(QuestionFileTest, LoadingFewerPairsShrinksTheCountAndLeavesTheRest) {
    setPairs({{"o1", "o1"}, {"o2", "o2"}, {"o3", "o3"}});
    writeFile("ONE.DTA", "n1\r\nn1\r\n");
    load("ONE");
    EXPECT_EQ(store->pairCount, 1);
    EXPECT_EQ(store->pair(1).question, "n1");
    EXPECT_EQ(store->pair(2).question, "o2");  // outside the count now
    // Saves again under the default name: only the one pair inside the count may reach the file,
    // though o2 and o3 are still in memory.
    con.typeLine("");
    run([&] { drill::saveQuestionFile(runtime, *store); });
    EXPECT_EQ(readFile("TALO.DTA"), "n1\r\nn1\r\n");
}

TEST_F(QuestionFileTest, MoreThan999PairsLoadsTheFirst999AndSaysSo) {
    std::string bytes;
    // Two pairs more than fit, so the load has to stop at 999 with lines still unread and not
    // fail.
    for (int i = 1; i <= 1001; ++i) bytes += "q" + std::to_string(i) + "\r\na\r\n";
    writeFile("BIG.DTA", bytes);
    load("BIG");
    EXPECT_EQ(store->pairCount, 999);
    EXPECT_EQ(store->pair(999).question, "q999");
    // The script ends at the continue prompt after the note.
    const plat::TextScreen& note = screen();
    // Rows count from 1, so 0 means that no row starts with this text.
    const int noteRow = rowStarting("ONLY THE FIRST 999 QUESTIONS");
    ASSERT_NE(noteRow, 0);
    // One line of the screen, whatever the name.
    EXPECT_EQ(trimmedRow(note, noteRow), "ONLY THE FIRST 999 QUESTIONS FIT IN MEMORY; THE REST WERE NOT LOADED.");
    EXPECT_EQ(trimmedRow(note, noteRow + 1), "");
    EXPECT_EQ(testing_support::textAt(note, 24, 25, 29), "< PRESS ANY KEY TO CONTINUE >");
}

TEST_F(QuestionFileTest, CaseOfTheNameDoesNotMatterAsOnDos) {
    writeFile("TALO.DTA", "q\r\na\r\n");
    // The file on disk is in capitals, so the load has to find it without regard to case, even
    // where the file system tells them apart.
    load("talo.dta");
    EXPECT_EQ(store->pairCount, 1);
}

TEST_F(QuestionFileTest, FailedSaveLeavesTheEarlierFileAsItWas) {
    const std::string earlier = "keep\r\nthis\r\n";
    writeFile("KEEP.DTA", earlier);
    std::string big(4096, 'x');
    // The file would need 16,392 bytes, four lines of 4,096 and their line ends, so the limit of
    // 2,048 is reached inside the first question.
    setPairs({{big, big}, {big, big}});
    // A file size limit makes the disk "full" part way through.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default this signal would end the process at the limit; ignored, it lets the write
        // fail with an error that the save can report.
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{2048, 2048};
        setrlimit(RLIMIT_FSIZE, &limit);
        con.typeLine("KEEP");
        try {
            drill::saveQuestionFile(runtime, *store);
        } catch (const rt::RuntimeError& e) {
            // The exit status carries the error number to the parent. _exit leaves without running
            // destructors, so the child doesn't tear down the folder that the parent still has to
            // look at.
            _exit(e.number());
        }
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by a signal has no exit status to compare.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), rt::err::DiskFull);
    EXPECT_EQ(readFile("KEEP.DTA"), earlier);
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(".")) ++entries;
    // Only KEEP.DTA may be in the folder, so anything the save wrote on the way has been removed.
    EXPECT_EQ(entries, 1);  // no partial file left behind
}
