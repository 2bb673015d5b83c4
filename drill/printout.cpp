#include "drill/operations.h"
#include "runtime/printer.h"
#include "runtime/text.h"

namespace drill {

namespace {

void showExplanation(rt::Runtime& rt) {
    rt.printLine();
    rt.printLine();
    rt.printLine("Before you can send a set of Questions and Answers to the printer, they must");
    rt.printLine();
    rt.printLine("first be in memory. If you have just entered some Q&A's or loaded a file,");
    rt.printLine();
    rt.printLine("then that is what will be printed on your printer. If you have not done that,");
    rt.printLine();
    rt.printLine("you can return to the main menu at this next question by answering (N)o.");
    rt.printLine();
    rt.printLine();
}

}  // namespace

void printPairs(rt::Runtime& rt, const PairStore& store) {
    rt.clear();
    showExplanation(rt);
    const std::string answer = rt.inputItem("DO YOU WANT TO CONTINUE TO PRINT THE Q&A's IN MEMORY (Y/N) ");
    if (answer == "N" || answer == "n") return;
    // One printout is one job: the printer opens with the first line and the
    // job is handed over after the last pair; with no pairs it never opens.
    rt::Printer printer;
    for (float pair = 1; pair <= store.pairCount; pair += 1) {
        const auto k = static_cast<std::size_t>(pair);
        printer.line("THIS IS QUESTION AND ANSWER #" + rt::numberStyle(pair));
        printer.line(store.questions[k]);
        printer.line(store.answers[k]);
        printer.line("");
        printer.line("");
    }
    printer.close();
}

}  // namespace drill
