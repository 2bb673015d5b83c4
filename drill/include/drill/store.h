#pragma once
// The state every operation shares: the pairs in memory. Nothing here draws a
// menu or starts an operation.
#include <optional>
#include <string>
#include <vector>

#include "drill/question_codec.h"

namespace drill {

// A question, its answer and the drill's last folded reply to it.
struct StoredPair {
    std::string question;
    std::string answer;
    std::string reply;
    // The bytes the file it came from held for it, where its text would give
    // other bytes (DecodedFile::originals); none for a pair typed in.
    std::optional<Pair> original;
};

// The pairs in memory: pair k is slot k, for k from 1 to pairCount. The slots
// above the count keep what an earlier entry or load left there; nothing reads
// them but the keeping of typed pairs during an entry (drill/unsaved_pairs.h).
// Counts and slot numbers are whole numbers from 0 to 999, which every
// arithmetic on them keeps exact.
struct PairStore {
    static constexpr int Capacity = 999;

    int pairCount = 0;
    // How the file the pairs came from held its text; typed pairs are code page 437.
    FileText fileText = FileText::Cp437;
    // Pairs 1 to typedUnsaved were typed and no save has written them since
    // (drill/unsaved_pairs.h).
    int typedUnsaved = 0;

    // Slot k, from 1 to Capacity; writing one past those filled so far fills
    // the slots up to it with empty pairs.
    StoredPair& pair(int k) {
        if (static_cast<std::size_t>(k) > slots_.size()) slots_.resize(static_cast<std::size_t>(k));
        return slots_[static_cast<std::size_t>(k) - 1];
    }
    const StoredPair& pair(int k) const { return slots_.at(static_cast<std::size_t>(k) - 1); }

    // Lines 1 to pairCount as a save writes them: each question, then its answer.
    std::vector<SavedLine> savedLines() const {
        std::vector<SavedLine> lines;
        for (int k = 1; k <= pairCount; ++k) {
            const StoredPair& p = pair(k);
            lines.push_back({p.question, p.original ? &p.original->question : nullptr});
            lines.push_back({p.answer, p.original ? &p.original->answer : nullptr});
        }
        return lines;
    }

private:
    std::vector<StoredPair> slots_;  // slot k at k - 1
};

// The counters of one drill run.
struct DrillTally {
    int asked = 0;
    int correct = 0;
};

}  // namespace drill
