#pragma once
// The operations the menu starts, and the title shown before it. Each one
// clears the screen, does its work on the store and returns.
#include "drill/store.h"
#include "runtime/runtime.h"

namespace drill {

// Menu choice 1: pairs typed at the keyboard from slot 1 until a question
// "0"; then a drill over them.
void enterPairs(rt::Runtime& run, PairStore& store);
// Menu choice 2: lists the question files, reads one, drills on it.
void loadQuestionFile(rt::Runtime& run, PairStore& store);
// Menu choice 3 (and the end of 1 and 2): asks pairs 1 to pairCount in
// order, three tries each; E leaves.
void runDrill(rt::Runtime& run, PairStore& store);
// Menu choice 4: writes the pairs to a question file.
void saveQuestionFile(rt::Runtime& run, PairStore& store);
// Menu choice 5: lists the pairs on the printer.
void printPairs(rt::Runtime& run, const PairStore& store);
// Menu choice 6: the two pages about the program.
void showDocumentation(rt::Runtime& run);
// The 40-column title, shown once before the first menu.
void titleScreen(rt::Runtime& run);

}  // namespace drill
