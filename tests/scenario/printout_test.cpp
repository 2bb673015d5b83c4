/*
 * Runs the drill's printout on scripted keys and checks the bytes a printer receives, the screen,
 * and the errors raised when the printer fails. The environment variable LPT1 picks the printer: a
 * plain path is written as a file, while a setting that starts with "|" is a command fed through
 * its standard input. A test sets the printer and the pairs, queues the keys, runs the operation
 * or the whole menu, then reads the printer's file and the screens kept with the console events.
 * The tests with a stuck printer also check that the command's process has ended.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "drill/operations.h"
#include "runtime/errors.h"
#include "runtime/printer.h"
#include "support/process_probe.h"
#include "support/files.h"
#include "support/program_fixture.h"
#include "support/scoped_env.h"

namespace fs = std::filesystem;
using testing_support::ProgramTest;
using testing_support::trimmedRow;
using testing_support::readFile;
using testing_support::writeFile;

namespace {

// The text ends in a blank of its own, so the input's "? " stands apart from it: 59 characters put
// the "?" in column 60 and the first typed key in column 62.
const std::string Prompt = "DO YOU WANT TO CONTINUE TO PRINT THE Q&A's IN MEMORY (Y/N) ";

// What the printer receives for one pair.
std::string pairLines(int number, const std::string& question, const std::string& answer) {
    // One pair makes five lines: heading, question, answer and two empty ones. The heading keeps a
    // blank between the number and the line end, and the first of the three closing line ends
    // belongs to the answer.
    return "THIS IS QUESTION AND ANSWER # " + std::to_string(number) + " \r\n" + question + "\r\n" +
           answer + "\r\n\r\n\r\n";
}

// The printer on LPT1 is a file of the test's own unless a test names another.
class PrintoutTest : public ProgramTest {
protected:
    // Takes a path, or "|" and a command line with its arguments. It has to be called before the
    // printout that should use it.
    void usePrinter(const std::string& setting) { lpt1_.set(setting); }

    // Answers the question and runs the printout to its end.
    void print(const std::string& answer) {
        // The keys are queued before the run starts, because the operation reads its answer from
        // this script.
        con.typeLine(answer);
        run([&] { drill::printPairs(runtime, *store); });
    }
    // An executable shell script in the test's folder.
    fs::path script(const std::string& name, const std::string& body) {
        return testing_support::writeScript(dir.path() / name, body);
    }
    std::string printed() { return readFile(printerFile); }

    testing_support::TempDir dir;
    // Declaration order matters: the path is built from dir, and lpt1_ below from the path.
    // Teardown goes the other way, so LPT1 is put back while dir still exists.
    const fs::path printerFile = dir.path() / "lpt1.prn";

private:
    // The printer on LPT1: this test's file, put back after it.
    testing_support::ScopedEnv lpt1_{"LPT1", printerFile.string()};
};

}  // namespace

TEST_F(PrintoutTest, ExplanationScreenAndPromptInYellow) {
    // Rows 1 and 2 are expected empty below, so this text shows whether the operation clears the
    // screen first.
    con.screen().write("left over from the menu");
    // No Enter follows, so the answer stays unfinished: nothing is printed and the prompt is still
    // on the screen for the checks.
    con.type("y");
    run([&] { drill::printPairs(runtime, *store); });
    const std::vector<std::string> rows = {
        "",
        "",
        "Before you can send a set of Questions and Answers to the printer, they must",
        "",
        "first be in memory. If you have just entered some Q&A's or loaded a file,",
        "",
        "then that is what will be printed on your printer. If you have not done that,",
        "",
        "you can return to the main menu at this next question by answering (N)o.",
        "",
        "",
        Prompt + "? y",
    };
    // Goes through the whole screen, not just the 12 rows listed: rows 13 to 25 must be empty.
    for (int r = 1; r <= 25; ++r) {
        const std::string expected = r <= static_cast<int>(rows.size()) ? rows[r - 1] : "";
        EXPECT_EQ(row(r), expected) << "row " << r;
    }
    // The prompt's own blank stands before "? "; typing starts at column 62.
    EXPECT_EQ(at(12, 59, 3), " ? ");
    EXPECT_EQ(ch(12, 62), 'y');
    EXPECT_EQ(screen().cursorRow(), 12);
    EXPECT_EQ(screen().cursorCol(), 63);
    for (int r : {3, 5, 7, 9, 12}) EXPECT_EQ(fg(r, 1), 14) << r;
    EXPECT_EQ(fg(12, 62), 14);
}

// The answer is read as an input field: blanks around it are dropped, a comma ends it, and quotes
// keep what they enclose. So "N, yes" gives N and declines, while a quoted "N " keeps its blank,
// is no longer N alone, and prints. Anything other than a single N or n prints, even NO and a
// plain Enter.
TEST_F(PrintoutTest, OnlyNOrNAloneDeclines) {
    struct Case {
        const char* answer;
        bool prints;
    } cases[] = {
        {"N", false},      {"n", false},     {"  n ", false},    {" N", false},
        {"N, yes", false}, {"\"N\"", false}, {"NO", true},       {"no", true},
        {"Y", true},       {"y", true},      {"", true},         {"   ", true},
        {"maybe", true},   {"N Y", true},    {"\"N \"", true},   {"\"\"", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("answer \"") + c.answer + "\"");
        // Whether the file exists is the sign that the printer was opened, so the one from the
        // case before has to go.
        fs::remove(printerFile);
        // A fresh harness gives each case its own screen, keys and store. The printer stays the
        // fixture's, since LPT1 belongs to the process and not to the harness.
        testing_support::ProgramHarness t;
        t.setPairs({{"Capital of France?", "Paris"}});
        t.con.typeLine(c.answer);
        t.run([&] { drill::printPairs(t.runtime, *t.store); });
        // The answer was read to its end and nothing was left for a second question.
        EXPECT_EQ(t.con.keysLeft(), 0u);
        if (c.prints)
            EXPECT_EQ(printed(), pairLines(1, "Capital of France?", "Paris"));
        else
            EXPECT_FALSE(fs::exists(printerFile)) << "the printer was opened";
    }
}

TEST_F(PrintoutTest, ThreePairsGiveFifteenLinesEndingInTwoEmptyOnes) {
    setPairs({{"Capital of France?", "Paris"}, {"2 + 2", "4"}, {"Largest planet", "Jupiter"}});
    print("Y");
    // The bytes are spelled out here and not built with pairLines, so a mistake in that helper
    // would show up against this text.
    EXPECT_EQ(printed(),
              "THIS IS QUESTION AND ANSWER # 1 \r\nCapital of France?\r\nParis\r\n\r\n\r\n"
              "THIS IS QUESTION AND ANSWER # 2 \r\n2 + 2\r\n4\r\n\r\n\r\n"
              "THIS IS QUESTION AND ANSWER # 3 \r\nLargest planet\r\nJupiter\r\n\r\n\r\n");
    // Printing changes nothing on the screen or in memory.
    EXPECT_EQ(row(13), "");
    // The prompt stands on row 12 and its Enter moves the cursor to row 13, where it stays if
    // printing writes nothing to the screen.
    EXPECT_EQ(screen().cursorRow(), 13);
    EXPECT_EQ(store->pairCount, 3);
    EXPECT_EQ(store->pair(2).question, "2 + 2");
}

TEST_F(PrintoutTest, EmptyTextsGiveEmptyLines) {
    // A pair with two empty texts still takes its five lines: the heading and four empty ones. An
    // empty question or answer is not skipped, so the lines of a pair keep their places.
    setPairs({{"", ""}, {"question only", ""}, {"", "answer only"}});
    print("");
    EXPECT_EQ(printed(), pairLines(1, "", "") + pairLines(2, "question only", "") +
                             pairLines(3, "", "answer only"));
}

TEST_F(PrintoutTest, CodePage437BytesAndBlanksGoOutUnchanged) {
    std::string high;
    // The counter is an int because an 8-bit one could never reach 256 to end the loop. The result
    // holds the 128 bytes from 128 to 255 in order.
    for (int c = 128; c < 256; ++c) high += static_cast<char>(c);
    const std::string blanks = "  a, \"b\"\t ";
    setPairs({{high, blanks}, {"Caf\x82 \x1bM", "\xB0\xDB\xFF"}});
    print("y");
    EXPECT_EQ(printed(), pairLines(1, high, blanks) + pairLines(2, "Caf\x82 \x1bM", "\xB0\xDB\xFF"));
}

TEST_F(PrintoutTest, FullStoreNumbersEveryPairUpTo999) {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::string expected;
    // Pairs count from 1, so the loop includes Capacity itself and the last heading carries the
    // highest number the store can hold.
    for (int k = 1; k <= drill::PairStore::Capacity; ++k) {
        pairs.emplace_back("Q" + std::to_string(k), "A" + std::to_string(k));
        expected += pairLines(k, pairs.back().first, pairs.back().second);
    }
    setPairs(pairs);
    print("Y");
    EXPECT_EQ(printed(), expected);
}

TEST_F(PrintoutTest, NoPairsPrintsNothingAndNeverOpensThePrinter) {
    // Each start of the command leaves a mark: none may be left.
    const fs::path marks = dir.path() / "starts";
    // The mark file reaches the script as $1. The script reads its input to the end, so if it were
    // started it would fail for no other reason than the mark it leaves.
    const std::string counting = "|" + script("count.sh", "echo start >> \"$1\"\ncat > /dev/null\n").string() +
                                 " " + marks.string();
    // Each setting would give an opened printer away: the file would appear, the command would
    // leave its mark, /dev/full refuses every write, and the missing folder makes the open fail.
    for (const std::string& setting :
         {printerFile.string(), counting, std::string("/dev/full"), (dir.path() / "no/such/folder").string()}) {
        SCOPED_TRACE(setting);
        usePrinter(setting);
        testing_support::ProgramHarness t;
        t.con.typeLine("Y");
        EXPECT_NO_THROW(t.run([&] { drill::printPairs(t.runtime, *t.store); }));
    }
    EXPECT_FALSE(fs::exists(printerFile));
    EXPECT_FALSE(fs::exists(marks));
}

TEST_F(PrintoutTest, OnePrintoutIsOneJob) {
    const fs::path out = dir.path() / "jobs";
    // Both writes append, so every start of the command adds its own "[job]" line to the same
    // file. A command started once per pair would show two marks for one printout.
    usePrinter("|" + script("job.sh", "echo '[job]' >> \"$1\"\ncat >> \"$1\"\n").string() + " " + out.string());
    setPairs({{"q1", "a1"}, {"q2", "a2"}});
    print("Y");
    print("Y");
    const std::string job = "[job]\n" + pairLines(1, "q1", "a1") + pairLines(2, "q2", "a2");
    // Two printouts of two pairs give two marks, and the numbering starts at 1 again in the
    // second.
    EXPECT_EQ(readFile(out), job + job);
}

TEST_F(PrintoutTest, PrinterFailuresAreErrorsNamingThePrinter) {
    struct Case {
        std::string label;
        std::string setting;
        int number;
    };
    // Reads the whole job before it exits with 1, so the writes succeed and only the exit status
    // tells that the job was refused.
    const std::string refuses = "|" + script("refuses.sh", "cat > /dev/null\nexit 1\n").string();
    // A command that ran and refused is a device fault; one that can't be started, or a file that
    // can't be opened, is a device I/O error.
    const std::vector<Case> cases = {
        {"job not accepted", refuses, rt::err::DeviceFault},
        {"missing command", "|" + (dir.path() / "no-lp").string(), rt::err::DeviceIOError},
        {"missing folder", (dir.path() / "no/such/lpt1.prn").string(), rt::err::DeviceIOError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        usePrinter(c.setting);
        testing_support::ProgramHarness t;
        t.setPairs({{"q1", "a1"}, {"q2", "a2"}});
        t.con.typeLine("Y");
        try {
            drill::printPairs(t.runtime, *t.store);
            // Reached only if printPairs returns without throwing.
            ADD_FAILURE() << "the printout counted as printed";
        } catch (const rt::RuntimeError& e) {
            EXPECT_EQ(e.number(), c.number);
            // Searching backwards from position 0 can match only at the very start, so this checks
            // the beginning of the message and leaves the reason after the colon open.
            EXPECT_EQ(std::string(e.what()).rfind("printer LPT1 (" + c.setting + "): ", 0), 0u) << e.what();
        }
    }
}

// The menu drawn afresh, waiting for a choice.
bool menuShown(testing_support::ProgramHarness& t) {
    // The title alone could be left from an earlier drawing, so the cursor must also stand where
    // the menu waits for its choice.
    return t.at(1, 36, 8) == "MNEMOVAR" && t.screen().cursorRow() == 22 && t.screen().cursorCol() == 67;
}

// Through the menu, as the user reaches it.
class PrintoutMenuTest : public PrintoutTest {
private:
    // Built after dir of the base class and destroyed before it, so the folder exists for as long
    // as it is the current one.
    testing_support::CurrentDir here_{dir.path()};
};

TEST_F(PrintoutMenuTest, MenuComesBackAtOnceAfterPrinting) {
    for (const char* answer : {"Y", "N"}) {
        SCOPED_TRACE(answer);
        testing_support::ProgramHarness t;
        t.setPairs({{"q", "a"}});
        // The menu's choice for the printout; the next line typed answers its question.
        t.con.typeLine("5");
        t.con.typeLine(answer);
        EXPECT_EQ(t.runMenu(), "");
        EXPECT_TRUE(menuShown(t));
        EXPECT_EQ(t.con.count(Kind::Pause), 0);
        EXPECT_EQ(t.con.count(Kind::Beep), 0);
    }
    // Checked after both rounds: the Y round wrote one pair, and the N round must neither add to
    // that file nor empty it.
    EXPECT_EQ(printed(), pairLines(1, "q", "a"));
}

TEST_F(PrintoutMenuTest, NoPairsYetBringsTheMenuBackAtOnce) {
    store->pairCount = 0;
    con.typeLine("5");
    con.typeLine("Y");
    runMenu();
    EXPECT_TRUE(menuShown(*this));
    EXPECT_FALSE(fs::exists(printerFile));
}

TEST_F(PrintoutMenuTest, CountSetLastByEntryOrLoadIsPrinted) {
    writeFile(dir.path() / "TWO.DTA", "Loaded one\r\nfirst\r\nLoaded two\r\nsecond\r\n");
    struct Case {
        const char* label;
        // An entry of one blank is a bare key press, typed without Enter; the others are whole
        // lines.
        std::vector<std::string> lines;  // after the choice, up to the drill's end
        std::string printout;
    } cases[] = {
        {"entry", {"1", " ", "Typed", "answer", "0", "E"}, pairLines(1, "Typed", "answer")},
        {"load", {"2", "TWO.DTA", "E"}, pairLines(1, "Loaded one", "first") + pairLines(2, "Loaded two", "second")},
        {"entry of none", {"1", " ", "0"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove(printerFile);
        testing_support::ProgramHarness t;
        // Memory holds three older pairs; whatever lies above the new count is not printed.
        t.setPairs({{"old 1", "x"}, {"old 2", "y"}, {"old 3", "z"}});
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            if (c.lines[i] == " ")
                t.con.type(" ");
            else
                t.con.typeLine(c.lines[i]);
        }
        t.con.typeLine("5");
        t.con.typeLine("Y");
        t.runMenu();
        // Leftover keys would mean that the dialogue took another path than the script assumes.
        EXPECT_EQ(t.con.keysLeft(), 0u);
        EXPECT_TRUE(menuShown(t));
        // No case writes beyond pair 2, so the third pair is still in memory. It stays off the
        // paper only because the count is now 1, 2 or 0.
        EXPECT_EQ(t.store->pair(3).question, "old 3");
        if (c.printout.empty())
            EXPECT_FALSE(fs::exists(printerFile));
        else
            EXPECT_EQ(printed(), c.printout);
    }
}


// A printer that takes nothing: after a moment the line below the printout
// says so and that Esc cancels; Esc ends the printer command and the menu
// comes back through the failure report.
TEST_F(PrintoutMenuTest, StuckPrinterIsShownAndEscCancelsIt) {
    const fs::path pidFile = dir.path() / "printer.pid";
    usePrinter(testing_support::stuckPrinterCommand(dir.path() / "stuck.sh", pidFile));
    // Long enough that the Esc comes first.
    testing_support::ScopedEnv timeout("LPT1_TIMEOUT", "2");
    setPairs({{"q", "a"}});
    con.typeLine("5");
    con.typeLine("Y");
    // Delivered while the program waits for the printer. Typed ahead like the other keys, it could
    // be taken by a prompt instead.
    con.pressDuringWait(plat::Key::character(plat::Key::Escape));
    // Answers the continue prompt that follows the failure report.
    con.type(" ");
    runMenu();
    EXPECT_EQ(con.keysLeft(), 0u);
    EXPECT_TRUE(menuShown(*this));
    EXPECT_EQ(store->pairCount, 1);
    EXPECT_EQ(store->pair(1).question, "q");

    const auto waits = con.all(Kind::DeviceWait);
    ASSERT_FALSE(waits.empty());
    // Each wait event keeps the screen as it was at that moment. The first one shows the notice
    // before the report takes over row 13.
    const plat::TextScreen& stuck = waits.front()->screen;
    EXPECT_EQ(trimmedRow(stuck, 13), rt::Printer::StuckText);
    EXPECT_EQ(stuck.cell(13, 1).fg, 15);
    EXPECT_EQ(trimmedRow(stuck, 12), Prompt + "? Y");
    // The report takes the notice's place; the continue prompt waits.
    const plat::TextScreen* report = con.screenAtLastRead(' ');
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(trimmedRow(*report, 13).rfind("printer LPT1 (|" + (dir.path() / "stuck.sh").string() +
                                                "): not ready (cancelled;",
                                            0),
              0u)
        << trimmedRow(*report, 13);
    EXPECT_EQ(report->cell(13, 1).fg, 14);

    const pid_t printer = testing_support::notedPid(pidFile);
    // A pid of 0 or below would make the kill further down signal a whole group of processes.
    ASSERT_GT(printer, 0);
    EXPECT_TRUE(testing_support::processEnded(printer));
    // Clears up after a failed check: a printer still running would otherwise outlive the test.
    if (!testing_support::processEnded(printer, std::chrono::milliseconds(0))) ::kill(printer, SIGKILL);
}

// With no progress for LPT1_TIMEOUT, the printer is not ready: the printout
// fails with error 24 (device timeout), its notice gone from the screen.
TEST_F(PrintoutTest, StuckPrinterTimesOut) {
    const fs::path pidFile = dir.path() / "printer.pid";
    struct Case {
        std::string label, setting, says;
    };
    // The script notes its own pid, and exec keeps that pid for the sleep. It takes all the input,
    // so the writes go through and the stall comes while waiting for the command to exit.
    const std::string readsThenWaits =
        "|" + script("reads-then-waits.sh", "echo $$ > " + pidFile.string() + "\ncat > /dev/null\nexec sleep 60\n")
                  .string();
    const std::vector<Case> cases = {
        {"command that never reads", testing_support::stuckPrinterCommand(dir.path() / "stuck.sh", pidFile),
         "; " + (dir.path() / "stuck.sh").string() + " was ended)"},
        {"command that reads all, then waits", readsThenWaits,
         "; " + (dir.path() / "reads-then-waits.sh").string() + " was ended)"},
    };
    testing_support::ScopedEnv timeout("LPT1_TIMEOUT", "0.4");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Without this the second case could read the first one's pid and pass on a process that
        // ended earlier.
        fs::remove(pidFile);
        usePrinter(c.setting);
        testing_support::ProgramHarness t;
        // Enough to fill the pipe of a command that never reads.
        std::vector<std::pair<std::string, std::string>> pairs(400, {std::string(200, 'q'), "a"});
        // Each pair goes out as 243 to 245 bytes, so 400 pairs come to 97,892, more than the
        // 65,536 a Linux pipe holds by default. The writes must therefore stall when nobody reads.
        t.setPairs(pairs);
        t.con.typeLine("Y");
        try {
            t.run([&] { drill::printPairs(t.runtime, *t.store); });
            ADD_FAILURE() << "the printout counted as printed";
        } catch (const rt::RuntimeError& e) {
            EXPECT_EQ(e.number(), rt::err::DeviceTimeout);
            EXPECT_EQ(std::string(e.what()), "printer LPT1 (" + c.setting + "): not ready (no progress in 0.4 seconds" + c.says);
        }
        const auto waits = t.con.all(Kind::DeviceWait);
        ASSERT_FALSE(waits.empty());
        // The last wait still shows the notice, while the final screen has row 13 empty and the
        // cursor back at its start.
        EXPECT_EQ(trimmedRow(waits.back()->screen, 13), rt::Printer::StuckText);
        EXPECT_EQ(t.row(13), "");
        EXPECT_EQ(t.screen().cursorRow(), 13);
        EXPECT_EQ(t.screen().cursorCol(), 1);
        const pid_t printer = testing_support::notedPid(pidFile);
        EXPECT_TRUE(testing_support::processEnded(printer));
        if (!testing_support::processEnded(printer, std::chrono::milliseconds(0))) ::kill(printer, SIGKILL);
    }
}

// A printer that keeps taking bytes, however slowly, is no stall: a printout
// of more than one large write all arrives.
TEST_F(PrintoutTest, SlowPrinterGetsTheWholePrintout) {
    const fs::path out = dir.path() / "out";
    std::vector<std::pair<std::string, std::string>> pairs;
    std::string expected;
    for (int k = 1; k <= 400; ++k) {
        // Neighbouring questions use different letters (k = 1 gives b, k = 25 gives z, k = 26
        // gives a), so a lost or misplaced block changes the text.
        pairs.emplace_back(std::string(250, static_cast<char>('a' + k % 26)), "A" + std::to_string(k));
        expected += pairLines(k, pairs.back().first, pairs.back().second);
    }
    // Takes the job in blocks of 16,384 bytes with a short sleep after each. The 118,984 bytes
    // need eight rounds, the last one partial. fullblock makes dd gather a whole block even when
    // the pipe hands over less, and the file is created empty first so that wc has something to
    // count.
    usePrinter("|" + script("slow.sh", ": > " + out.string() + "\n"
                                       "while [ $(wc -c < " + out.string() + ") -lt " + std::to_string(expected.size()) +
                                       " ]; do\n"
                                       "  dd bs=16384 count=1 iflag=fullblock status=none >> " + out.string() + "\n"
                                       "  sleep 0.02\n"
                                       "done\n")
                         .string());
    testing_support::ScopedEnv timeout("LPT1_TIMEOUT", "2");
    setPairs(pairs);
    print("Y");
    EXPECT_EQ(readFile(out), expected);
}

// A report longer than the screen is wide goes on at the next line after a
// blank, never in the middle of a word.
TEST_F(PrintoutMenuTest, LongFailureReportWrapsAtABlank) {
    const std::string refuses =
        "|" + script("refuses.sh", "cat > /dev/null\necho 'lp: Error - The printer or class does not exist.' >&2\nexit 1\n")
                  .string();
    usePrinter(refuses);
    setPairs({{"q", "a"}});
    con.typeLine("5");
    con.typeLine("Y");
    con.type(" ");
    runMenu();
    const plat::TextScreen* report = con.screenAtLastRead(' ');
    ASSERT_NE(report, nullptr);
    const std::string message = "printer LPT1 (" + refuses + "): write fault (the job was not accepted: " +
                                (dir.path() / "refuses.sh").string() +
                                " exited with status 1: lp: Error - The printer or class does not exist.)";
    std::string shown;
    int rows = 0;
    // Stops at the first empty row, or at row 23 at the latest, above the row of the continue
    // prompt.
    for (int r = 13; r <= 23 && !trimmedRow(*report, r).empty(); ++r, ++rows) {
        const std::string line = trimmedRow(*report, r);
        // Puts back the blank that was dropped at each break, so the joined rows can be compared
        // with the message as one string.
        shown += (shown.empty() ? "" : " ") + line;
        const std::string next = trimmedRow(*report, r + 1);
        // A row ends with a whole word: the next one would not have fitted after it.
        if (!next.empty()) {
            // For example, a row of 75 characters followed by a word of 7 would have needed 83
            // columns, so the break was due. With a row of 70 it would need 78, and the break came
            // too early.
            EXPECT_GT(line.size() + 1 + next.substr(0, next.find(' ')).size(), 80u) << r;
        }
    }
    // With a single row nothing would have wrapped and the checks above would prove nothing.
    EXPECT_GE(rows, 2);
    EXPECT_EQ(shown, message);
}
