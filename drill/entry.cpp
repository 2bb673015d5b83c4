/*
 * Takes pairs typed at the keyboard into the store, from slot 1 up, until a question of 0 or the
 * last slot ends the entry, and then starts the drill on them. pairCount is set only on the way
 * out of the loop, and the steps after it rely on that.
 */
#include <algorithm>

#include "drill/operations.h"
#include "drill/prompts.h"
#include "drill/unsaved_pairs.h"

namespace drill {

namespace {

void showIntro(rt::Runtime& run) {
    run.printLine();
    run.printLine();
    run.printLine("Now you can enter  Questions and Answers. You will be prompted each time");
    run.printLine();
    run.printLine("when it is time to do the next one. When you are finished, enter a  0  for");
    run.printLine();
    run.printLine("the question and then the tutor program will begin.");
}

void showPairScreen(rt::Runtime& run, int slot) {
    run.clear();
    run.locate(25, 10);
    run.print(" WHEN YOU HAVE FINISHED ENTERING DATA, ENTER A 0 TO GO ON TO NEXT STAGE.");
    run.locate(2, 1);
    run.print("THIS IS QUESTION #");
    run.printNumber(slot);
    run.printLine("YOU ARE ENTERING:");
    run.printLine();
    run.printLine("ENTER THE QUESTION OR DEFINITION NOW,");
    run.printLine();
    run.printLine();
}

}  // namespace

void enterPairs(rt::Runtime& run, PairStore& store) {
    run.clear();
    // Until the entry ends, typed pairs not yet written over stay unsaved too.
    const int typedBefore = store.typedUnsaved;
    showIntro(run);
    waitForKey(run);
    for (int slot = 1;; ++slot) {
        showPairScreen(run, slot);
        StoredPair& pair = store.pair(slot);
        pair.question = run.inputLine();
        pair.original.reset();
        // The 0 was read into the slot like any question, and slot - 1 leaves it out: a 0 at slot
        // 4 gives 3 pairs, and a 0 at slot 1 gives none, so the drill asks nothing.
        if (pair.question == "0") {
            store.pairCount = slot - 1;
            break;
        }
        run.printLine();
        run.printLine();
        run.printLine("NOW ENTER THE ANSWER.....");
        run.printLine();
        run.printLine();
        pair.answer = run.inputLine();
        // With 5 unsaved pairs before and slot 2 just typed, 5 is passed on, since pairs 3 to 5
        // are still there; at slot 6 it is 6.
        pairTyped(store, slot, std::max(slot, typedBefore));
        if (slot == PairStore::Capacity) {
            // The store is full: the entry ends with the last slot filled.
            store.pairCount = slot;
            run.printLine();
            run.printLine("MEMORY IS FULL AT QUESTION # 999, SO THE ENTRY ENDS HERE.");
            waitForKey(run);
            break;
        }
    }
    store.fileText = FileText::Cp437;  // typed in: saved as DOS wrote
    // The entry is over, so the final count replaces the larger figure used while typing.
    pairsTyped(store, store.pairCount);
    runDrill(run, store);
}

}  // namespace drill
