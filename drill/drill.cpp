#include "drill/drill.h"

namespace drill {

namespace {

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

void showQuestion(rt::Runtime& rt, const PairStore& store, float number, int attempt) {
    rt.clear();
    rt.locate(25, 5);
    rt.printLine("  ENTER THE LETTER 'E' TO END AND GO BACK TO THE MAIN MENU PROGRAM.");
    rt.printLine();
    rt.printLine();
    rt.printLine("WHAT IS THE EXACT ANSWER (YOU WILL HAVE 3 TRIES).");
    rt.printLine();
    rt.printLine();
    rt.print("THIS IS QUESTION #");
    rt.printNumber(number);
    rt.printLine(":");
    if (attempt == 2) rt.printLine("AND THIS IS YOUR 2ND TRY FOR IT.");
    if (attempt == 3) rt.printLine("AND THIS IS YOUR 3RD AND FINAL TRY.");
    rt.setColour(15);
    rt.printLine();
    rt.printLine();
    rt.printLine(quoted(store.questions[static_cast<std::size_t>(number)]));
    rt.setColour(14);
    rt.printLine();
    rt.printLine();
}

void showCorrect(rt::Runtime& rt, const DrillTally& tally) {
    rt.clear();
    for (int i = 0; i < 8; ++i) rt.printLine();
    rt.print(std::string(24, ' '));  // to column 25
    rt.printLine("GREAT....YOU GOT IT !");
    for (int i = 0; i < 3; ++i) rt.printLine();
    rt.print("OUT OF ");
    rt.printNumber(tally.asked);
    rt.print("QUESTIONS, YOU HAVE CORRECTLY ANSWERED ");
    rt.printNumber(tally.correct);
    rt.printLine("OF THEM.");
}

void showRetry(rt::Runtime& rt, int attemptMade) {
    rt.printLine();
    rt.printLine();
    rt.print("NO, NOT QUITE. THAT WAS YOUR #");
    rt.printNumber(static_cast<float>(attemptMade));
    rt.printLine("TRY.  TRY AGAIN.");
}

void showFinalMiss(rt::Runtime& rt, const std::string& question, const std::string& answer) {
    for (int i = 0; i < 7; ++i) rt.printLine();
    rt.printLine("     SORRY....");
    rt.printLine();
    rt.printLine();
    rt.printLine("THAT WAS YOUR LAST TRY. THE ANSWER TO THE QUESTION:");
    rt.setColour(15);
    rt.printLine();
    rt.printLine(quoted(question));
    rt.setColour(14);
    rt.printLine();
    rt.printLine(".......IS..........");
    rt.setColour(15);
    rt.printLine();
    rt.printLine(quoted(answer));
    rt.setColour(14);
    for (int i = 0; i < 3; ++i) rt.printLine();
}

}  // namespace

std::string foldCase(std::string_view text) {
    std::string folded(text);
    for (char& c : folded)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return folded;
}

void runDrill(rt::Runtime& rt, PairStore& store) {
    rt.clear();
    DrillTally tally;
    for (float number = 1; number <= store.pairCount; number += 1) {
        const auto slot = static_cast<std::size_t>(number);
        tally.asked += 1;
        for (int attempt = 1;; ) {
            showQuestion(rt, store, number, attempt);
            store.replies[slot] = foldCase(rt.inputItem(""));
            if (store.replies[slot] == foldCase(store.answers[slot])) {
                tally.correct += 1;
                showCorrect(rt, tally);
                waitForKey(rt);
                break;
            }
            if (store.replies[slot] == "E") return;  // straight back to the menu
            attempt += 1;
            if (attempt == 4) {
                showFinalMiss(rt, store.questions[slot], store.answers[slot]);
                waitForKey(rt);
                break;
            }
            showRetry(rt, attempt - 1);
            waitForKey(rt);
        }
    }
    tally = DrillTally{};
    rt.clear();
}

}  // namespace drill
