/*
 * Runs the menu loop: draw the menu, read a choice, then reject it, confirm quitting or start the
 * matching operation. Operations share the one PairStore and come back to the loop when they
 * return. The loop has no exit of its own, so the run ends through handOff or an exception.
 */
#include "drill/state.h"

#include "drill/drill.h"
#include "drill/entry.h"
#include "drill/operations.h"
#include "runtime/text.h"

namespace drill {

namespace {

// The note stays readable for this long; the keyboard is not read meanwhile.
constexpr std::chrono::milliseconds kRejectPause{2000};

// Expects 1 to 7, as checked by mainMenu; 7 takes the default branch and quits.
void startOperation(int number, rt::Runtime& rt, PairStore& store) {
    switch (number) {
        case 1: enterPairs(rt, store); break;
        case 2: loadQuestionFile(rt, store); break;
        case 3: runDrill(rt, store); break;
        case 4: saveQuestionFile(rt, store); break;
        case 5: printPairs(rt, store); break;
        case 6: showDocumentation(rt); break;
        default: rt.handOff(kLauncher);
    }
}

}  // namespace

void waitForKey(rt::Runtime& rt) {
    rt.locate(24, 25);
    rt.setColour(10, 0);
    rt.print("< PRESS ANY KEY TO CONTINUE >");
    rt.waitKey();
    rt.setColour(14, 0);
}

void rejectChoice(rt::Runtime& rt) {
    rt.beep();
    rt.setColour(15);
    rt.printLine("  YOU MUST ENTER A NUMBER FROM 1 TO 7...OR ENTER `Q' TO QUIT.");
    rt.pause(kRejectPause);
    rt.setColour(14);
}

// Only Y or y hands off. After any other key it returns, and mainMenu goes on to evaluate the same
// choice as a number.
void confirmQuit(rt::Runtime& rt) {
    rt.beep();
    rt.printLine();
    rt.printLine();
    rt.setColour(12);
    rt.printLine();
    rt.print("    YOU PRESSED THE `Q' KEY, DO YOU REALLY WANT TO END (Y/N)? ");
    const std::string key = rt.waitKey();
    rt.printLine(key);
    if (key == "Y" || key == "y") {
        rt.setColour(14, 0);
        rt.clear();
        rt.handOff(kLauncher);
    }
    rt.setColour(14);
}

void mainMenu(rt::Runtime& rt, PairStore& store) {
    for (;;) {
        drawMenu(rt);
        const std::string choice = rt.inputItem("");
        rt.setColour(14, 0);
        if (!choice.empty() && choice[0] == 'Q') confirmQuit(rt);
        if (!choice.empty() && choice[0] == 'q') confirmQuit(rt);
        const float value = static_cast<float>(rt::valueOfText(choice));
        // Tested before rounding, so 0.9 and 7.2 are rejected, not rounded into range.
        if (value < 1 || value > 7) {
            rejectChoice(rt);
            continue;
        }
        startOperation(static_cast<int>(rt::roundNumber(value)), rt, store);
    }
}

void runProgram(rt::Runtime& rt, PairStore& store) {
    titleScreen(rt);
    // Starts with no pairs in memory.
    store.pairCount = 0;
    mainMenu(rt, store);
}

}  // namespace drill
