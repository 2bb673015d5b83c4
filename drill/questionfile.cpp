#include <memory>
#include <string>

#include "drill/file_names.h"
#include "drill/operations.h"
#include "runtime/errors.h"
#include "runtime/files.h"
#include "runtime/names.h"
#include "text/encoding.h"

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

// A file from today's editors (valid UTF-8 with a multi-byte character, a
// byte-order mark included) is read as UTF-8; any other is code page 437.
// Gives the number of characters that had no code page 437 form.
std::size_t decodeText(PairStore& store) {
    const auto count = static_cast<std::size_t>(store.pairCount);
    bool multibyte = false;
    for (std::size_t k = 1; k <= count; ++k) {
        for (const std::string* text : {&store.questions[k], &store.answers[k]}) {
            const plat::Utf8Form form = plat::utf8Form(*text);
            if (form == plat::Utf8Form::Invalid) {
                store.fileText = FileText::Cp437;
                return 0;
            }
            multibyte = multibyte || form == plat::Utf8Form::Multibyte;
        }
    }
    if (!multibyte) {
        store.fileText = FileText::Cp437;
        return 0;
    }
    store.fileText = FileText::Utf8;
    if (count > 0 && store.questions[1].starts_with(plat::Utf8Bom)) {
        store.fileText = FileText::Utf8WithBom;
        store.questions[1].erase(0, plat::Utf8Bom.size());
    }
    std::size_t replaced = 0;
    for (std::size_t k = 1; k <= count; ++k) {
        for (std::string* text : {&store.questions[k], &store.answers[k]}) {
            auto decoded = plat::utf8ToCp437Text(*text);
            *text = std::move(decoded.text);
            replaced += decoded.replaced;
        }
    }
    return replaced;
}

// A line as the pairs' file holds it.
std::string fileLine(const PairStore& store, const std::string& text) {
    return store.fileText == FileText::Cp437 ? text : plat::cp437TextToUtf8(text);
}

// A question file is opened only by a name that stays in the current folder.
void refuseNameOutsideFolder(const std::string& name) {
    if (!rt::staysInFolder(name))
        throw rt::RuntimeError(rt::err::BadFileName, "Bad file name: " + name + " (outside the current folder)");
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

    refuseNameOutsideFolder(name);
    // The file goes into a store of its own; the pairs in memory change only
    // once all of it is read.
    auto loaded = std::make_unique<PairStore>();
    const bool full = readPairs(name, *loaded);
    const std::size_t replaced = decodeText(*loaded);
    for (float k = 1; k <= loaded->pairCount; k += 1) {
        const auto slot = static_cast<std::size_t>(k);
        store.questions[slot] = std::move(loaded->questions[slot]);
        store.answers[slot] = std::move(loaded->answers[slot]);
    }
    store.pairCount = loaded->pairCount;
    store.fileText = loaded->fileText;
    if (full) {
        run.printLine();
        run.printLine("ONLY THE FIRST 999 QUESTIONS FIT IN MEMORY; THE REST WERE NOT LOADED.");
        waitForKey(run);
    }
    if (replaced > 0) {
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
    refuseNameOutsideFolder(name);
    rt::OutputFile file = rt::OutputFile::create(name);
    run.present();
    for (float k = 1; k <= store.pairCount; k += 1) {
        const std::string& question = store.questions[static_cast<std::size_t>(k)];
        const bool bom = k == 1 && store.fileText == FileText::Utf8WithBom;
        file.writeLine((bom ? std::string(plat::Utf8Bom) : std::string()) + fileLine(store, question));
        file.writeLine(fileLine(store, store.answers[static_cast<std::size_t>(k)]));
    }
    file.close();
}

}  // namespace drill
