/*
 * Types choices at the main menu and checks the screen it draws, the operation each choice starts
 * and the ways to quit. A run goes on until control is handed to another program or the queued
 * keys are used up, so a test sees either the name handed to or the screen that was waiting. A
 * rejected choice beeps, shows a note during a pause and draws the menu afresh; the note can
 * therefore be read only from the screen recorded with the pause, not from the one left at the
 * end.
 */
#include <gtest/gtest.h>

#include "drill/documentation_text.h"
#include "drill/menu.h"
#include "runtime/errors.h"
#include "support/program_fixture.h"

using testing_support::ProgramTest;

namespace {

// A harness of its own for each choice, so that a loop over many cases starts every one with an
// empty record of events and a new screen.
struct Menu : testing_support::ProgramHarness {
    // Types one choice at a fresh menu and tells what it started.
    std::string outcome(const std::string& choice, const std::string& more = "") {
        // The drill returns at once from an empty store, so a pair is needed for choice 3 to leave
        // a screen to recognise.
        setPairs({{"Capital of France?", "Paris"}});
        con.typeLine(choice);
        con.type(more);
        std::string handedTo;
        try {
            handedTo = runMenu();
        } catch (const rt::RuntimeError& e) {
            // An error becomes part of the result, so the failing case is reported with its choice
            // and the cases after it still run.
            return std::string("error: ") + e.what();
        }
        if (!handedTo.empty()) return "handoff " + handedTo;
        // Asked before any row is looked at, because after a rejection the screen shows just a
        // fresh menu. The operations are then told apart by the first prompt or heading they stop
        // at.
        if (con.count(Kind::Pause) > 0) return "rejected";
        if (row(3).rfind("Now you can enter", 0) == 0) return "enter";
        if (row(3).rfind("WHAT IS THE EXACT ANSWER", 0) == 0) return "drill";
        if (rowStarting("GIVE NAME OF FILE NOW") != 0) return "load";
        if (rowStarting("IF YOU JUST PRESS <RETURN>") != 0) return "save";
        if (rowStarting("Before you can send") != 0) return "print";
        if (row(1) == drill::documentationText().heading) return "documentation";
        return "unknown: " + row(1);
    }
};

class MenuTest : public ProgramTest {};

}  // namespace

TEST_F(MenuTest, ScreenCellsAndColours) {
    // With nothing typed, the run stops at the menu's prompt, so these are the cells of the first
    // drawing.
    runMenu();
    // Title over the top border.
    EXPECT_EQ(at(1, 36, 8), "MNEMOVAR");
    EXPECT_EQ(ch(1, 35), 205);
    EXPECT_EQ(ch(1, 44), 205);
    EXPECT_EQ(fg(1, 36), 12);
    // The frame's corners and junctions, in the order they were drawn.
    struct Junction {
        int row, col;
        std::uint8_t ch;
    } junctions[] = {{1, 1, 201},   {1, 80, 187},  {2, 1, 186},   {2, 80, 186},  {6, 1, 204},
                     {6, 80, 185},  {6, 40, 203},  {7, 40, 186},  {20, 40, 186}, {21, 1, 204},
                     {21, 80, 185}, {21, 40, 202}, {22, 1, 186},  {22, 80, 186}, {23, 1, 200},
                     {23, 80, 188}, {23, 40, 205}, {5, 40, ' '}};
    for (const Junction& j : junctions) {
        EXPECT_EQ(ch(j.row, j.col), j.ch) << j.row << "," << j.col;
        // The blank at row 5, column 40 shows that the middle divider does not reach above row 6;
        // its colour does not show and is not checked.
        if (j.ch != ' ') {
            EXPECT_EQ(fg(j.row, j.col), 12) << j.row << "," << j.col;
        }
    }
    EXPECT_EQ(at(2, 8, 10), "You can en");
    EXPECT_EQ(fg(2, 8), 10);
    EXPECT_EQ(fg(4, 8), 10);
    EXPECT_EQ(at(7, 44, 33), "2.  LOAD AN EXISTING DATA FILE OF");
    EXPECT_EQ(at(12, 5, 32), "    (That are already in memory)");
    EXPECT_EQ(at(18, 5, 16), "7.  QUIT PROGRAM");
    EXPECT_EQ(fg(18, 5), 14);
    // The prompt: the Enter key pictured at 59-60, "? " at 65-66, typing from 67.
    EXPECT_EQ(at(22, 5, 38), "    WHAT NUMBER DO YOU WISH TO RUN (Th");
    EXPECT_EQ(ch(22, 59), 17);
    EXPECT_EQ(ch(22, 60), 217);
    EXPECT_EQ(at(22, 61, 6), " > )? ");
    EXPECT_EQ(fg(22, 5), 11);
    EXPECT_EQ(fg(22, 65), 11);
    EXPECT_EQ(screen().cursorRow(), 22);
    EXPECT_EQ(screen().cursorCol(), 67);
}

TEST_F(MenuTest, TypedChoiceEchoesFromColumn67InCyan) {
    // No Enter follows, so the choice is still being typed when the run stops and its echo can be
    // looked at.
    con.type("42");
    runMenu();
    EXPECT_EQ(at(22, 67, 2), "42");
    EXPECT_EQ(fg(22, 67), 11);
    EXPECT_EQ(screen().cursorCol(), 69);
}

TEST_F(MenuTest, ChoicesStartTheirOperationOrAreRejected) {
    struct Case {
        const char* choice;
        const char* started;
    } cases[] = {
        {"1", "enter"},         {"1q", "enter"},          {"  1", "enter"},
        {"0.6", "rejected"},    {"3", "drill"},           {"2.4", "load"},
        {"3.6", "save"},        {"2", "load"},            {"4", "save"},
        {"3 apples", "drill"},  {"2.5", "drill"},
        {"5", "print"},         {"5.4", "print"},
        {"6", "documentation"}, {"6.4", "documentation"},
        {"6.7", "handoff MENUHOST"}, {"7", "handoff MENUHOST"},
        {"7.0000001", "handoff MENUHOST"}, {"7.2", "rejected"},
        {"", "rejected"},       {"0", "rejected"},        {"8", "rejected"},
        {"-2", "rejected"},     {"abc", "rejected"},      {"1e9", "rejected"},
        // Blanks inside the number are passed over: 67 and 12, not 6 and 1.
        {"6 7", "rejected"},    {" 1 2", "rejected"},     {"2 .4", "load"},
        {"3 apples 4", "drill"},
    };
    // The range is judged before rounding: 0.6 and 7.2 are rejected although they would round to 1
    // and 7. Within it the nearest number counts, with halves going up: 2.4 loads as 2, 2.5 drills
    // as 3 and 6.7 quits as 7. Text after the number is ignored, so "3 apples 4" is 3.
    for (const Case& c : cases) {
        Menu t;
        EXPECT_EQ(t.outcome(c.choice), c.started) << "choice \"" << c.choice << "\"";
    }
}

TEST_F(MenuTest, RejectionBeepsShowsTheNoteDuringThePauseThenAFreshMenu) {
    con.typeLine("9");
    runMenu();
    ASSERT_EQ(con.count(Kind::Beep), 1);
    auto pauses = con.all(Kind::Pause);
    ASSERT_EQ(pauses.size(), 1u);
    EXPECT_GE(pauses[0]->length.count(), 1500);
    EXPECT_LE(pauses[0]->length.count(), 3000);
    // The screen as it was when the pause began, before the next pass drew over the note.
    const plat::TextScreen& during = pauses[0]->screen;
    const std::string note = "  YOU MUST ENTER A NUMBER FROM 1 TO 7...OR ENTER `Q' TO QUIT.";
    // Over the left part of the bottom border, which shows on to its right.
    EXPECT_EQ(testing_support::textAt(during, 23, 1, note.size()), note);
    EXPECT_EQ(during.cell(23, 80).ch, 188);
    EXPECT_EQ(during.cell(23, 3).fg, 15);
    EXPECT_EQ(during.colour(), 15);
    // The next pass drew the whole menu again, in yellow once more.
    EXPECT_EQ(at(1, 36, 8), "MNEMOVAR");
    EXPECT_EQ(ch(23, 1), 200);
    // Column 67 is where typing starts, so the menu is waiting for a new choice.
    EXPECT_EQ(screen().cursorCol(), 67);
}

TEST_F(MenuTest, ChoiceSevenHandsOffAtOnceWithTheMenuShown) {
    con.typeLine("7");
    EXPECT_EQ(runMenu(), "MENUHOST");
    // The quit question comes with a beep; none here means that 7 leaves without asking.
    EXPECT_EQ(con.count(Kind::Beep), 0);
    auto h = con.all(Kind::HandOff);
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(testing_support::textAt(h[0]->screen, 1, 36, 8), "MNEMOVAR");
    EXPECT_EQ(h[0]->screen.cell(22, 67).ch, '7');
}

TEST_F(MenuTest, QuitConfirmedWithYClearsInYellowAndHandsOff) {
    // Any text that begins with q in either case asks the quit question, even a word such as
    // Quiet.
    for (const char* choice : {"Q", "q", "quit", "Quiet"}) {
        for (const char* key : {"Y", "y"}) {
            Menu t;
            t.con.typeLine(choice);
            t.con.type(key);
            EXPECT_EQ(t.runMenu(), "MENUHOST") << choice << " " << key;
            // The one beep belongs to the question; a second would mean that the answer was
            // rejected.
            EXPECT_EQ(t.con.count(Kind::Beep), 1);
            auto h = t.con.all(Kind::HandOff);
            ASSERT_EQ(h.size(), 1u);
            for (int r = 1; r <= 25; ++r)
                EXPECT_EQ(testing_support::trimmedRow(h[0]->screen, r), "") << r;
            EXPECT_EQ(h[0]->screen.colour(), 14);
        }
    }
}

TEST_F(MenuTest, QuitQuestionAsked) {
    con.typeLine("q");
    // The answer is left out, so the run stops with the question on the screen and the cursor
    // right behind it.
    runMenu();
    ASSERT_EQ(con.count(Kind::Beep), 1);
    // Two empty lines from row 23 and one more in red scroll the menu up.
    const std::string question = "    YOU PRESSED THE `Q' KEY, DO YOU REALLY WANT TO END (Y/N)? ";
    EXPECT_EQ(at(24, 1, question.size()), question);
    EXPECT_EQ(fg(24, 5), 12);
    EXPECT_EQ(screen().cursorRow(), 24);
    EXPECT_EQ(screen().cursorCol(), static_cast<int>(question.size()) + 1);
}

TEST_F(MenuTest, DeclinedQuitIsRejectedWithASecondBeep) {
    // Only y or Y confirms; Enter is no default yes, and any other key counts as a refusal too.
    for (const char* key : {"N", "n", "\r", "x"}) {
        Menu t;
        t.con.typeLine("Q");
        t.con.type(key);
        // Printed as a number because Enter, code 13, would not show in a message.
        EXPECT_EQ(t.runMenu(), "") << int(key[0]);
        EXPECT_EQ(t.con.count(Kind::Beep), 2) << int(key[0]);
        EXPECT_EQ(t.con.count(Kind::Pause), 1) << int(key[0]);
        EXPECT_EQ(t.at(1, 36, 8), "MNEMOVAR");  // and a fresh menu
    }
}

TEST_F(MenuTest, AnswerKeyIsEchoedBeforeTheNote) {
    struct Case {
        plat::Key key;
        std::string echo;
    } cases[] = {
        {plat::Key::character('n'), "n"},
        {plat::Key::extended(plat::scan::Up), std::string("\0H", 2)},  // its NUL and scan code
    };
    for (const Case& c : cases) {
        Menu t;
        t.con.typeLine("quit");
        t.con.press(c.key);
        t.runMenu();
        const plat::TextScreen& during = t.con.all(Kind::Pause)[0]->screen;
        // The lines after the choice scrolled the screen: the note ends up on row 23.
        EXPECT_EQ(testing_support::trimmedRow(during, 22),
                  "    YOU PRESSED THE `Q' KEY, DO YOU REALLY WANT TO END (Y/N)? " + c.echo);
        EXPECT_EQ(testing_support::trimmedRow(during, 23),
                  "  YOU MUST ENTER A NUMBER FROM 1 TO 7...OR ENTER `Q' TO QUIT.");
    }
}

TEST_F(MenuTest, StoreSurvivesEveryPassOfTheMenu) {
    setPairs({{"a", "b"}});
    // Two rejected choices, a number out of range and an empty line, take the menu through three
    // passes.
    con.typeLine("9");
    con.typeLine("");
    runMenu();
    EXPECT_EQ(store->pairCount, 1);
    EXPECT_EQ(store->pair(1).question, "a");
}
