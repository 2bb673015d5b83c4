#pragma once
// The spine of the program: the start order and the menu loop, which starts
// one operation per pass and draws itself afresh when it returns. The menu
// keeps no state of its own; all of it is in the PairStore.
#include "drill/store.h"
#include "runtime/runtime.h"

namespace drill {

// The program launched in this one's place on quit.
inline constexpr const char* Launcher = "MENUHOST";

// Draws the menu, reads a choice and starts its operation, again and again;
// it ends only by handing off to the launcher (or by a failure).
[[noreturn]] void mainMenu(rt::Runtime& run, PairStore& store);

// The start order: title, empty store, menu.
[[noreturn]] void runProgram(rt::Runtime& run, PairStore& store);

}  // namespace drill
