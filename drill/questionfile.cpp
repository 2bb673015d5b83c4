#include <string>

#include "drill/drill.h"
#include "drill/file_names.h"
#include "drill/operations.h"
#include "runtime/files.h"

namespace drill {

namespace {

std::string quotedDefault() { return std::string("\"") + kDefaultFile + "\""; }

std::string askLoadName(rt::Runtime& rt) {
    for (;;) {
        CompletedName n = completeLoadName(
            rt.inputItem("GIVE NAME OF FILE NOW  (filename.ext) OR <RETURN>"));
        if (!n.tooLong) return n.name;
        rt.printLine("FILENAME TOO LONG, 8 CHARACTERS OR LESS, PLEASE");
        waitForKey(rt);
    }
}

void showSaveScreen(rt::Runtime& rt) {
    rt.clear();
    rt.printLine();
    rt.printLine();
    rt.setColour(14);
    rt.printLine("IF YOU JUST PRESS <RETURN>, THE NAME FOR THE FILE WILL AUTOMATICALLY BE:");
    rt.printLine();
    rt.setColour(15);
    rt.printLine(quotedDefault());
    rt.setColour(14);
    rt.printLine();
    rt.printLine("BUT IF YOU WANT IT TO HAVE A DIFFERENT NAME, THEN JUST");
    rt.printLine("GIVE IT HERE INSTEAD OF A PLAIN   <RETURN>....");
}

}  // namespace

void loadQuestionFile(rt::Runtime& rt, PairStore& store) {
    rt.setWidth(80);
    rt.setColour(14, 0);
    rt.clear();
    rt.listFiles("*.DTA");
    rt.printLine();
    rt.printLine("JUST PRESS <RETURN> FOR DEFAULT FILE NAME " + quotedDefault());
    const std::string name = askLoadName(rt);

    rt::InputFile file = rt::InputFile::open(name);
    for (float slot = 1;; slot += 1) {
        const auto k = static_cast<std::size_t>(slot);
        store.questions[k] = file.readLine();
        store.answers[k] = file.readLine();
        if (file.atEnd()) {
            file.close();
            store.pairCount = slot;
            break;
        }
        if (slot == PairStore::Capacity) {
            // The store is full: drill on what fits and say what did not.
            file.close();
            store.pairCount = slot;
            rt.printLine();
            rt.printLine("ONLY THE FIRST 999 QUESTIONS OF " + name +
                         " FIT IN MEMORY; THE REST WERE NOT LOADED.");
            waitForKey(rt);
            break;
        }
    }
    runDrill(rt, store);
}

void saveQuestionFile(rt::Runtime& rt, PairStore& store) {
    std::string name;
    for (;;) {
        showSaveScreen(rt);
        CompletedName n =
            completeSaveName(rt.inputItem("(NOTE: THE  `.DTA' EXTENSION IS AUTOMATICALLY ADDED)"));
        if (!n.tooLong) {
            name = n.name;
            break;
        }
        rt.printLine("FILE NAME TOO LONG, 8 CHARACTERS OR LESS, PLEASE");
        waitForKey(rt);
    }
    rt.printLine();
    rt.printLine(".....SAVING FILE CALLED...." + name);
    rt::OutputFile file = rt::OutputFile::create(name);
    for (float k = 1; k <= store.pairCount; k += 1) {
        file.writeLine(store.questions[static_cast<std::size_t>(k)]);
        file.writeLine(store.answers[static_cast<std::size_t>(k)]);
    }
    file.close();
}

}  // namespace drill
