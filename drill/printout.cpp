#include "drill/operations.h"
#include "runtime/printer.h"
#include "runtime/text.h"

namespace drill {

namespace {

void showExplanation(rt::Runtime& run) {
    run.printLine();
    run.printLine();
    run.printLine("Before you can send a set of Questions and Answers to the printer, they must");
    run.printLine();
    run.printLine("first be in memory. If you have just entered some Q&A's or loaded a file,");
    run.printLine();
    run.printLine("then that is what will be printed on your printer. If you have not done that,");
    run.printLine();
    run.printLine("you can return to the main menu at this next question by answering (N)o.");
    run.printLine();
    run.printLine();
}

}  // namespace

void printPairs(rt::Runtime& run, const PairStore& store) {
    run.clear();
    showExplanation(run);
    const std::string answer = run.inputItem("DO YOU WANT TO CONTINUE TO PRINT THE Q&A's IN MEMORY (Y/N) ");
    if (answer == "N" || answer == "n") return;
    run.present();
    // One printout is one job: the printer opens with the first line and the
    // job is handed over after the last pair; with no pairs it never opens.
    // While the printer takes nothing, a line below says so and Esc cancels.
    rt::Printer printer(run);
    for (int k = 1; k <= store.pairCount; ++k) {
        printer.line("THIS IS QUESTION AND ANSWER #" + rt::numberStyle(k));
        printer.line(store.pair(k).question);
        printer.line(store.pair(k).answer);
        printer.line("");
        printer.line("");
    }
    printer.close();
}

}  // namespace drill
