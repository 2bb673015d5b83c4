#pragma once
// The state every operation shares: the pairs in memory and the continue
// prompt. Nothing here draws a menu or starts an operation.
#include <array>
#include <string>

#include "runtime/runtime.h"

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
    float pairCount = 0;
};

// The counters of one drill run.
struct DrillTally {
    float asked = 0;
    float correct = 0;
};

// The continue prompt on row 24; waits for any key.
void waitForKey(rt::Runtime& run);

}  // namespace drill
