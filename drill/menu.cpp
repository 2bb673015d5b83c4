// The menu loop and the small routines only it uses. Operations are started
// from here and always return here, a failed file or printer operation
// included; nothing here touches a file or the printer.
#include "drill/menu.h"

#include <chrono>
#include <string>

#include "drill/operations.h"
#include "drill/prompts.h"
#include "drill/report_lines.h"
#include "drill/unsaved_pairs.h"
#include "runtime/errors.h"
#include "runtime/text.h"

namespace drill {

namespace {

// The note stays readable for this long; the keyboard is not read meanwhile.
constexpr std::chrono::milliseconds RejectPause{2000};

constexpr std::uint8_t TopLeft = 201, Horizontal = 205, TopRight = 187, Vertical = 186;
constexpr std::uint8_t LeftTee = 204, RightTee = 185, TopTee = 203, BottomTee = 202;
constexpr std::uint8_t BottomLeft = 200, BottomRight = 188;
constexpr std::uint8_t ArrowLeft = 17, CornerUpLeft = 217;

std::string bar(std::uint8_t left, std::uint8_t right) {
    return static_cast<char>(left) + rt::repeated(78, Horizontal) + static_cast<char>(right);
}

void putAt(rt::Runtime& run, int row, int col, const std::string& text) {
    run.locate(row, col);
    run.print(text);
}

struct Item {
    int row, col;
    const char* text;
};

constexpr Item Items[] = {
    {7, 5, "1.  ENTER YOUR OWN NEW QUESTIONS"},
    {8, 5, "    AND ANSWERS FROM KEYBOARD"},
    {7, 44, "2.  LOAD AN EXISTING DATA FILE OF"},
    {8, 44, "    QUESTIONS AND ANSWERS FROM DISK"},
    {11, 5, "3.  RUN THE SAME QUESTIONS AGAIN"},
    {12, 5, "    (That are already in memory)"},
    {11, 44, "4.  SAVE CURRENT QUESTIONS AND"},
    {12, 44, "    ANSWERS TO FILE ON DISK"},
    {15, 5, "5.  PRINT Q&A's ON PRINTER"},
    {15, 44, "6.  READ DOCUMENTATION"},
    {18, 5, "7.  QUIT PROGRAM"},
};

constexpr const char* Introduction[] = {
    "You can enter your own Q's and A's or recall previous ones from",
    "a file. You can only store a file if there are Q's and A's already",
    "in memory. Select the number of the operation you wish.",
};


// The menu screen, up to and including the prompt line.
void drawMenu(rt::Runtime& run) {
    run.setWidth(80);
    run.setColour(12);
    run.clear();

    const std::string vertical(1, static_cast<char>(Vertical));
    putAt(run, 1, 1, bar(TopLeft, TopRight));
    for (int row = 2; row <= 22; ++row) {
        putAt(run, row, 1, vertical);
        putAt(run, row, 80, vertical);
    }
    putAt(run, 6, 1, bar(LeftTee, RightTee));
    putAt(run, 6, 40, std::string(1, static_cast<char>(TopTee)));
    putAt(run, 21, 1, bar(LeftTee, RightTee));
    for (int row = 7; row <= 20; ++row) putAt(run, row, 40, vertical);
    putAt(run, 21, 40, std::string(1, static_cast<char>(BottomTee)));
    putAt(run, 23, 1, bar(BottomLeft, BottomRight));

    const std::string title = "MNEMOVAR";
    const int titleCol =
        static_cast<int>(rt::roundNumber(40.0f - static_cast<float>(title.size()) * 0.5f));
    putAt(run, 1, titleCol, title);

    run.setColour(10);
    for (int i = 0; i < 3; ++i) putAt(run, 2 + i, 8, Introduction[i]);
    run.setColour(14);
    for (const Item& item : Items) putAt(run, item.row, item.col, item.text);

    run.locate(22, 5);
    run.setColour(11);
    run.print(std::string("    WHAT NUMBER DO YOU WISH TO RUN (Then press <ENTER ") +
             static_cast<char>(ArrowLeft) + static_cast<char>(CornerUpLeft) + " > )");
}


// A file or printer operation that failed: its message in the text colour on
// the line after the last one shown, wrapped at blanks, then the continue prompt.
void showFailure(rt::Runtime& run, const std::string& message) {
    run.setColour(14);
    if (run.screen().cursorCol() != 1 || run.screen().cursorParked()) run.printLine();
    for (const std::string& line : reportLines(message, run.screen().width())) run.printLine(line);
    waitForKey(run);
}

// The run ends here: the pairs not saved are kept, then the launcher takes over.
void quit(rt::Runtime& run) {
    writeUnsavedPairs();
    run.handOff(Launcher);
}

void startOperation(int number, rt::Runtime& run, PairStore& store) {
    try {
        switch (number) {
            case 1: enterPairs(run, store); break;
            case 2: loadQuestionFile(run, store); break;
            case 3: runDrill(run, store); break;
            case 4: saveQuestionFile(run, store); break;
            case 5: printPairs(run, store); break;
            case 6: showDocumentation(run); break;
            default: quit(run);
        }
    } catch (const rt::FatalError&) {
        throw;
    } catch (const rt::RuntimeError& e) {
        // The operation changed nothing in the store; the menu comes back.
        showFailure(run, e.what());
    }
}

void rejectChoice(rt::Runtime& run) {
    run.beep();
    run.setColour(15);
    run.printLine("  YOU MUST ENTER A NUMBER FROM 1 TO 7...OR ENTER `Q' TO QUIT.");
    run.pause(RejectPause);
    run.setColour(14);
}

void confirmQuit(rt::Runtime& run) {
    run.beep();
    run.printLine();
    run.printLine();
    run.setColour(12);
    run.printLine();
    run.print("    YOU PRESSED THE `Q' KEY, DO YOU REALLY WANT TO END (Y/N)? ");
    const plat::Key key = run.waitKey();
    run.printLine(key.text());  // an extended key shows as its NUL and scan code
    if (key.is('Y') || key.is('y')) {
        run.setColour(14);
        run.clear();
        quit(run);
    }
    run.setColour(14);
}

}  // namespace

void mainMenu(rt::Runtime& run, PairStore& store) {
    for (;;) {
        drawMenu(run);
        const std::string choice = run.inputItem("");
        run.setColour(14);
        if (!choice.empty() && choice[0] == 'Q') confirmQuit(run);
        if (!choice.empty() && choice[0] == 'q') confirmQuit(run);
        // Single precision on purpose, as the old program kept every number:
        // so 7.0000001 is 7 and starts choice 7.
        const float value = static_cast<float>(rt::valueOfText(choice));
        if (value < 1 || value > 7) {
            rejectChoice(run);
            continue;
        }
        startOperation(static_cast<int>(rt::roundNumber(value)), run, store);
    }
}

void runProgram(rt::Runtime& run, PairStore& store) {
    titleScreen(run);
    store.pairCount = 0;
    mainMenu(run, store);
}

}  // namespace drill
