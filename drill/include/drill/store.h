#pragma once
// The state every operation shares: the pairs in memory. Nothing here draws a
// menu or starts an operation.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "drill/question_codec.h"

namespace drill {

// The pairs in memory: slot k of questions with slot k of answers, for k from
// 1 to pairCount; slot 0 is never used. replies holds the drill's last folded
// reply to each question.
struct PairStore {
    static constexpr int Slots = 1000;
    static constexpr int Capacity = Slots - 1;  // slots 1 to 999

    std::array<std::string, Slots> questions;
    std::array<std::string, Slots> answers;
    std::array<std::string, Slots> replies;
    // Counts and slot numbers are single-precision floats on purpose: every
    // number the old program kept was one, and its loops and shown numbers
    // behave by them.
    float pairCount = 0;
    // How the file the pairs came from held its text; typed pairs are code page 437.
    FileText fileText = FileText::Cp437;
    // The bytes that file held for the lines of slot k, kept so that a save gives
    // them back; none for a pair typed in.
    std::array<std::optional<Pair>, Slots> originals;

    // Lines 1 to pairCount as a save writes them: each question, then its answer.
    std::vector<SavedLine> savedLines() const {
        std::vector<SavedLine> lines;
        for (float k = 1; k <= pairCount; k += 1) {
            const auto slot = static_cast<std::size_t>(k);
            const std::optional<Pair>& kept = originals[slot];
            lines.push_back({questions[slot], kept ? &kept->question : nullptr});
            lines.push_back({answers[slot], kept ? &kept->answer : nullptr});
        }
        return lines;
    }
    // Pairs 1 to typedUnsaved were typed and no save has written them since
    // (drill/unsaved_pairs.h).
    std::size_t typedUnsaved = 0;
};

// The counters of one drill run (floats, as pairCount).
struct DrillTally {
    float asked = 0;
    float correct = 0;
};

}  // namespace drill
