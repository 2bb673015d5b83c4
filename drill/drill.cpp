/*
 * Runs the drill: each pair is asked in order until it is answered, missed three times, or left
 * with E. runDrill holds the control flow and the tally, the show functions only draw the screens,
 * and foldCase is applied to both reply and answer so that case does not matter. The pairs stay in
 * the caller's store, and the last reply to each is written there.
 */
#include "drill/fold_case.h"
#include "drill/operations.h"
#include "drill/prompts.h"

namespace drill {

namespace {

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// The question alone is printed in colour 15; colour 14 is set again before returning so that what
// follows is not printed in the question's colour.
void showQuestion(rt::Runtime& run, const PairStore& store, int number, int attempt) {
    run.clear();
    run.locate(25, 5);
    run.printLine("  ENTER THE LETTER 'E' TO END AND GO BACK TO THE MAIN MENU PROGRAM.");
    run.printLine();
    run.printLine();
    run.printLine("WHAT IS THE EXACT ANSWER (YOU WILL HAVE 3 TRIES).");
    run.printLine();
    run.printLine();
    run.print("THIS IS QUESTION #");
    run.printNumber(number);
    run.printLine(":");
    if (attempt == 2) run.printLine("AND THIS IS YOUR 2ND TRY FOR IT.");
    if (attempt == 3) run.printLine("AND THIS IS YOUR 3RD AND FINAL TRY.");
    run.setColour(15);
    run.printLine();
    run.printLine();
    run.printLine(quoted(store.pair(number).question));
    run.setColour(14);
    run.printLine();
    run.printLine();
}

void showCorrect(rt::Runtime& run, const DrillTally& tally) {
    run.clear();
    for (int i = 0; i < 8; ++i) run.printLine();
    run.print(std::string(24, ' '));  // to column 25
    run.printLine("GREAT....YOU GOT IT !");
    for (int i = 0; i < 3; ++i) run.printLine();
    run.print("OUT OF ");
    run.printNumber(tally.asked);
    run.print("QUESTIONS, YOU HAVE CORRECTLY ANSWERED ");
    run.printNumber(tally.correct);
    run.printLine("OF THEM.");
}

void showRetry(rt::Runtime& run, int attemptMade) {
    run.printLine();
    run.printLine();
    run.print("NO, NOT QUITE. THAT WAS YOUR #");
    run.printNumber(attemptMade);
    run.printLine("TRY.  TRY AGAIN.");
}

void showFinalMiss(rt::Runtime& run, const std::string& question, const std::string& answer) {
    for (int i = 0; i < 7; ++i) run.printLine();
    run.printLine("     SORRY....");
    run.printLine();
    run.printLine();
    run.printLine("THAT WAS YOUR LAST TRY. THE ANSWER TO THE QUESTION:");
    run.setColour(15);
    run.printLine();
    run.printLine(quoted(question));
    run.setColour(14);
    run.printLine();
    run.printLine(".......IS..........");
    run.setColour(15);
    run.printLine();
    run.printLine(quoted(answer));
    run.setColour(14);
    for (int i = 0; i < 3; ++i) run.printLine();
}

}  // namespace

std::string foldCase(std::string_view text) {
    std::string folded(text);
    // The capitals lie 32 below the small letters: 'a' is 97 and becomes 65, 'A'. Bytes outside a
    // to z, accented letters among them, must match exactly.
    for (char& c : folded)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return folded;
}

void runDrill(rt::Runtime& run, PairStore& store) {
    run.clear();
    DrillTally tally;
    // With pairCount 0 nothing is asked and the screen is just cleared.
    for (int number = 1; number <= store.pairCount; ++number) {
        StoredPair& pair = store.pair(number);
        // Counted once per pair and not per try, so a pair answered on the third try adds 1 to
        // both counters.
        tally.asked += 1;
        for (int attempt = 1;; ) {
            showQuestion(run, store, number, attempt);
            pair.reply = foldCase(run.inputItem(""));
            // Tested before the E below, so a pair whose answer is E can be answered and does not
            // end the drill.
            if (pair.reply == foldCase(pair.answer)) {
                tally.correct += 1;
                showCorrect(run, tally);
                waitForKey(run);
                break;
            }
            if (pair.reply == "E") return;  // straight back to the menu
            // attempt now names the next try: a first miss makes it 2 and showRetry gets 1, while
            // a third miss makes it 4 and shows the answer.
            attempt += 1;
            if (attempt == 4) {
                showFinalMiss(run, pair.question, pair.answer);
                waitForKey(run);
                break;
            }
            showRetry(run, attempt - 1);
            waitForKey(run);
        }
    }
    run.clear();
}

}  // namespace drill
