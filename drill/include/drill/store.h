#pragma once
// The state every operation shares: the pairs in memory and the continue
// prompt. Nothing here draws a menu or starts an operation.
#include <array>
#include <string>

#include "runtime/runtime.h"

namespace drill {

// How the question file the pairs came from held its text; a save writes
// them back the same way. Pairs typed in are code page 437, as DOS wrote.
enum class FileText { Cp437, Utf8, Utf8WithBom };

// The pairs in memory: slot k of questions with slot k of answers, for k from
// 1 to pairCount; slot 0 is never used. replies holds the drill's last folded
// reply to each question.
struct PairStore {
    static constexpr int Slots = 1000;
    static constexpr int Capacity = Slots - 1;  // slots 1 to 999

    std::array<std::string, Slots> questions;
    std::array<std::string, Slots> answers;
    std::array<std::string, Slots> replies;
    float pairCount = 0;
    FileText fileText = FileText::Cp437;
};

// The counters of one drill run.
struct DrillTally {
    float asked = 0;
    float correct = 0;
};

// The continue prompt on row 24; waits for any key.
void waitForKey(rt::Runtime& run);

}  // namespace drill
