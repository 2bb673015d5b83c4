/*
 * Loads a question file into the store and starts the drill on it, or writes the store's pairs to
 * a file. Both ways ask for a name until one is short enough. Loading fills a separate DecodedFile
 * first and moves its strings into the store; it also leaves in fileText the text form that a
 * later save encodes with. Both then call pairsInAFile, so that no typed pair counts as unsaved.
 */
#include <string>
#include <string_view>
#include <vector>

#include "drill/file_names.h"
#include "drill/operations.h"
#include "drill/prompts.h"
#include "drill/question_codec.h"
#include "drill/unsaved_pairs.h"
#include "runtime/errors.h"
#include "runtime/files.h"

namespace drill {

namespace {

std::string quotedDefault() { return std::string("\"") + DefaultFile + "\""; }

std::string askLoadName(rt::Runtime& run) {
    for (;;) {
        // An answer of fewer than two characters, a plain RETURN included, comes back as
        // DefaultFile.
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

// The pairs of the file, as many as the store holds; the file is read only
// as far as they go.
DecodedFile readQuestionFile(const std::string& name) {
    rt::InputFile file = rt::InputFile::open(name);
    QuestionDecoder decoder(file.name(), PairStore::Capacity);
    for (;;) {
        const std::string_view bytes = file.read();
        // An empty read is the end of the file; feed returns false to stop the reading sooner, and
        // finish still gives what was decoded.
        if (bytes.empty() || !decoder.feed(bytes)) break;
    }
    file.close();
    return decoder.finish();
}

}  // namespace

void loadQuestionFile(rt::Runtime& run, PairStore& store) {
    run.setWidth(80);
    run.setColour(14);
    run.clear();
    run.listFiles("*.DTA");
    run.printLine();
    run.printLine("JUST PRESS <RETURN> FOR DEFAULT FILE NAME " + quotedDefault());
    const std::string name = askLoadName(run);
    run.present();

    // The pairs in memory change only once all of the file is read.
    DecodedFile loaded = readQuestionFile(name);
    const int count = static_cast<int>(loaded.pairs.size());
    // Slots count from 1 and the decoded vectors from 0, so pairs[0] goes to slot 1. Slots above
    // count keep their old text; the new pairCount puts them out of use.
    for (int k = 1; k <= count; ++k) {
        StoredPair& pair = store.pair(k);
        pair.question = std::move(loaded.pairs[k - 1].question);
        pair.answer = std::move(loaded.pairs[k - 1].answer);
        pair.original = std::move(loaded.originals[k - 1]);
    }
    store.pairCount = count;
    store.fileText = loaded.text;
    // Done before the notices wait for a key, so that pairs typed earlier and now replaced do not
    // count as unsaved during the wait.
    pairsInAFile(store);
    if (loaded.moreFollowed) {
        run.printLine();
        run.printLine("ONLY THE FIRST 999 QUESTIONS FIT IN MEMORY; THE REST WERE NOT LOADED.");
        waitForKey(run);
    }
    if (const std::size_t replaced = loaded.replaced; replaced > 0) {
        run.printLine();
        run.printLine(std::to_string(replaced) + " CHARACTER" + (replaced == 1 ? "" : "S") +
                      " WITH NO PC FORM SHOWN AS ?");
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
    const std::vector<SavedLine> lines = store.savedLines();
    QuestionEncoder encoder(store.fileText, lines);
    for (std::size_t i = 0; i < lines.size(); ++i) file.writeLine(encoder.line(i));
    file.close();
    // Comes after close: an exception thrown earlier leaves typedUnsaved and the kept copy as they
    // were, so typed pairs are not given up for an unfinished file.
    pairsInAFile(store);
}

}  // namespace drill
