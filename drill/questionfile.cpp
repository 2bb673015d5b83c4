#include <memory>
#include <string>

#include "drill/file_names.h"
#include "drill/operations.h"
#include "runtime/files.h"

namespace drill {

namespace {

std::string quotedDefault() { return std::string("\"") + DefaultFile + "\""; }

std::string askLoadName(rt::Runtime& run) {
    for (;;) {
        CompletedName n = completeLoadName(
            run.inputItem("GIVE NAME OF FILE NOW  (filename.ext) OR <RETURN>"));
        if (!n.tooLong) return n.name;
        run.printLine("FILENAME TOO LONG, 8 CHARACTERS OR LESS, PLEASE");
        waitForKey(run);
    }
}

void showSaveScreen(rt::Runtime& run) {
    run.clear();
    run.printLine();
    run.printLine();
    run.setColour(14);
    run.printLine("IF YOU JUST PRESS <RETURN>, THE NAME FOR THE FILE WILL AUTOMATICALLY BE:");
    run.printLine();
    run.setColour(15);
    run.printLine(quotedDefault());
    run.setColour(14);
    run.printLine();
    run.printLine("BUT IF YOU WANT IT TO HAVE A DIFFERENT NAME, THEN JUST");
    run.printLine("GIVE IT HERE INSTEAD OF A PLAIN   <RETURN>....");
}

// Reads the pairs of the file from slot 1; true when the store filled up
// before the file ended.
bool readPairs(const std::string& name, PairStore& into) {
    rt::InputFile file = rt::InputFile::open(name);
    for (float slot = 1;; slot += 1) {
        const auto k = static_cast<std::size_t>(slot);
        into.questions[k] = file.readLine();
        into.answers[k] = file.readLine();
        const bool atEnd = file.atEnd();
        if (atEnd || slot == PairStore::Capacity) {
            file.close();
            into.pairCount = slot;
            return !atEnd;
        }
    }
}

}  // namespace

void loadQuestionFile(rt::Runtime& run, PairStore& store) {
    run.setWidth(80);
    run.setColour(14, 0);
    run.clear();
    run.listFiles("*.DTA");
    run.printLine();
    run.printLine("JUST PRESS <RETURN> FOR DEFAULT FILE NAME " + quotedDefault());
    const std::string name = askLoadName(run);
    run.present();

    // The file goes into a store of its own; the pairs in memory change only
    // once all of it is read.
    auto loaded = std::make_unique<PairStore>();
    const bool full = readPairs(name, *loaded);
    for (float k = 1; k <= loaded->pairCount; k += 1) {
        const auto slot = static_cast<std::size_t>(k);
        store.questions[slot] = std::move(loaded->questions[slot]);
        store.answers[slot] = std::move(loaded->answers[slot]);
    }
    store.pairCount = loaded->pairCount;
    if (full) {
        run.printLine();
        run.printLine("ONLY THE FIRST 999 QUESTIONS FIT IN MEMORY; THE REST WERE NOT LOADED.");
        waitForKey(run);
    }
    runDrill(run, store);
}

void saveQuestionFile(rt::Runtime& run, PairStore& store) {
    std::string name;
    for (;;) {
        showSaveScreen(run);
        CompletedName n =
            completeSaveName(run.inputItem("(NOTE: THE  `.DTA' EXTENSION IS AUTOMATICALLY ADDED)"));
        if (!n.tooLong) {
            name = n.name;
            break;
        }
        run.printLine("FILE NAME TOO LONG, 8 CHARACTERS OR LESS, PLEASE");
        waitForKey(run);
    }
    run.printLine();
    run.printLine(".....SAVING FILE CALLED...." + name);
    rt::OutputFile file = rt::OutputFile::create(name);
    run.present();
    for (float k = 1; k <= store.pairCount; k += 1) {
        file.writeLine(store.questions[static_cast<std::size_t>(k)]);
        file.writeLine(store.answers[static_cast<std::size_t>(k)]);
    }
    file.close();
}

}  // namespace drill
