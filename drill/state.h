#pragma once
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

// The program launched in this one's place on quit.
inline constexpr const char* kLauncher = "MENUHOST";

// Draws the menu, reads a choice and starts its operation, again and again;
// it ends only by handing off to the launcher (or by a failure).
[[noreturn]] void mainMenu(rt::Runtime& rt, PairStore& store);

// The continue prompt on row 24; waits for any key.
void waitForKey(rt::Runtime& rt);

// The answer to a choice outside 1 to 7: beep, note, pause.
void rejectChoice(rt::Runtime& rt);

// After a choice beginning with Q or q: Y or y hands off; any other key returns.
void confirmQuit(rt::Runtime& rt);

// The menu screen, up to and including the prompt line.
void drawMenu(rt::Runtime& rt);

// The start order: title, empty store, menu.
[[noreturn]] void runProgram(rt::Runtime& rt, PairStore& store);

}  // namespace drill
