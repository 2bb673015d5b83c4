/*
 * Keeps a question-file copy of typed pairs ready for writing. keepUnsavedPairs sets the place and
 * notes; each pairsTyped call hands over the whole encoded set, so writeUnsavedPairs needs no
 * store.
 */
#include "drill/unsaved_pairs.h"

#include <string>
#include <vector>

#include "drill/question_codec.h"
#include "os/kept_file.h"
#include "os/state_folder.h"
#include "text/safe_text.h"

namespace drill {

namespace {

// The pairs as a save of typed pairs writes them.
std::string questionFileBytes(const PairStore& store, std::size_t count) {
    // Two pairs give four lines: question 1, answer 1, question 2, answer 2. The count must not
    // pass Capacity.
    std::vector<SavedLine> lines;
    for (std::size_t slot = 1; slot <= count; ++slot) {
        lines.push_back({store.questions[slot]});
        lines.push_back({store.answers[slot]});
    }
    QuestionEncoder encoder(FileText::Cp437, lines);
    std::string bytes;
    for (const SavedLine& line : lines) bytes += encoder.line(line) + "\r\n";
    return bytes;
}

}  // namespace

void keepUnsavedPairs() {
    plat::keptFile::Place place;
    const std::optional<std::string> home = plat::stateHome();
    // Without a state home the folder is empty, and the note shows the variable's name instead.
    place.folder = home ? *home + "/mnemovar" : "";
    place.shownFolder = home ? plat::safeText(place.folder, plat::SafeFor::Note) : "$XDG_STATE_HOME/mnemovar";
    place.stem = "unsaved";
    place.extension = ".DTA";
    place.keptLine = "mnemovar: the pairs typed and not saved are kept in ";
    place.failedLine = "mnemovar: the pairs typed and not saved could not be kept in ";
    plat::keptFile::setPlace(std::move(place));
}

void pairsTyped(PairStore& store, std::size_t count) {
    store.typedUnsaved = count;
    plat::keptFile::keep(questionFileBytes(store, count));
}

// A count of 0 encodes no slots, so the kept bytes become empty.
void pairsInAFile(PairStore& store) { pairsTyped(store, 0); }

void writeUnsavedPairs() noexcept { plat::keptFile::writeNow(); }

}  // namespace drill
