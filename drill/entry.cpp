#include "drill/entry.h"

#include "drill/drill.h"

namespace drill {

namespace {

void showIntro(rt::Runtime& rt) {
    rt.printLine();
    rt.printLine();
    rt.printLine("Now you can enter  Questions and Answers. You will be prompted each time");
    rt.printLine();
    rt.printLine("when it is time to do the next one. When you are finished, enter a  0  for");
    rt.printLine();
    rt.printLine("the question and then the tutor program will begin.");
}

void showPairScreen(rt::Runtime& rt, float slot) {
    rt.clear();
    rt.locate(25, 10);
    rt.print(" WHEN YOU HAVE FINISHED ENTERING DATA, ENTER A 0 TO GO ON TO NEXT STAGE.");
    rt.locate(2, 1);
    rt.print("THIS IS QUESTION #");
    rt.printNumber(slot);
    rt.printLine("YOU ARE ENTERING:");
    rt.printLine();
    rt.printLine("ENTER THE QUESTION OR DEFINITION NOW,");
    rt.printLine();
    rt.printLine();
}

}  // namespace

void enterPairs(rt::Runtime& rt, PairStore& store) {
    rt.clear();
    float slot = 1;
    showIntro(rt);
    waitForKey(rt);
    for (;;) {
        showPairScreen(rt, slot);
        const auto k = static_cast<std::size_t>(slot);
        store.questions[k] = rt.inputLine();
        if (store.questions[k] == "0") {
            store.pairCount = slot - 1;
            break;
        }
        rt.printLine();
        rt.printLine();
        rt.printLine("NOW ENTER THE ANSWER.....");
        rt.printLine();
        rt.printLine();
        store.answers[k] = rt.inputLine();
        if (slot == PairStore::Capacity) {
            // The store is full: the entry ends with the last slot filled.
            store.pairCount = slot;
            break;
        }
        slot += 1;
    }
    runDrill(rt, store);
}

}  // namespace drill
