/*
 * Holds the typed, unsaved pairs as the bytes of a question file, ready for writeUnsavedPairs to
 * write. A pair typed next in order is appended; other changes encode everything again. typed and
 * inFile must always describe the bytes last handed to keptFile, or an append would not fit them.
 */
#include "drill/unsaved_pairs.h"

#include <optional>
#include <string>
#include <vector>

#include "drill/question_codec.h"
#include "os/kept_file.h"
#include "os/state_folder.h"
#include "text/safe_text.h"

namespace drill {

namespace {

// The kept bytes hold pairs 1 to inFile, made a line at a time by typed.
TypedLinesEncoder typed;
int inFile = 0;

// Pairs 1 to count kept, made anew.
void keepAll(const PairStore& store, int count) {
    std::vector<SavedLine> lines;
    // The new encoder is fed the same lines only to bring its state up to date for later appends;
    // the kept bytes come from QuestionEncoder.
    typed = {};
    for (int k = 1; k <= count; ++k) {
        lines.push_back({store.pair(k).question});
        lines.push_back({store.pair(k).answer});
    }
    for (const SavedLine& line : lines) typed.line(line.text);
    inFile = count;
    plat::keptFile::keep(QuestionEncoder(FileText::Cp437, lines).file());
}

}  // namespace

void keepUnsavedPairs() {
    plat::keptFile::Place place;
    const std::optional<std::string> home = plat::stateHome();
    place.folder = home ? *home + "/mnemovar" : "";
    place.shownFolder = home ? plat::safeText(place.folder, plat::SafeFor::Note) : "$XDG_STATE_HOME/mnemovar";
    place.stem = "unsaved";
    place.extension = ".DTA";
    place.keptLine = "mnemovar: the pairs typed and not saved are kept in ";
    place.failedLine = "mnemovar: the pairs typed and not saved could not be kept in ";
    plat::keptFile::setPlace(std::move(place));
}

void pairTyped(PairStore& store, int k, int count) {
    store.typedUnsaved = count;
    // With inFile 4, pair 5 of 5 is appended; pair 3 of 5 means a rebuild.
    if (k != inFile + 1 || count != k) return keepAll(store, count);
    // The next pair: only its lines are made, unless they change the file's text.
    const std::optional<std::string> question = typed.line(store.pair(k).question);
    const std::optional<std::string> answer = typed.line(store.pair(k).answer);
    // The question may already have advanced typed; keepAll starts it afresh.
    if (!question || !answer) return keepAll(store, count);
    plat::keptFile::append(*question + *answer);
    inFile = count;
}

void pairsTyped(PairStore& store, int count) {
    store.typedUnsaved = count;
    // Only counts are compared, so changed text under an equal count is not noticed here.
    if (count != inFile) keepAll(store, count);
}

void pairsInAFile(PairStore& store) { pairsTyped(store, 0); }

void writeUnsavedPairs() noexcept { plat::keptFile::writeNow(); }

}  // namespace drill
