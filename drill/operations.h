#pragma once
#include "drill/state.h"

namespace drill {

// Menu choice 2: lists the question files, reads one, drills on it.
void loadQuestionFile(rt::Runtime& rt, PairStore& store);
// Menu choice 4: writes the pairs to a question file.
void saveQuestionFile(rt::Runtime& rt, PairStore& store);
// Menu choice 5: lists the pairs on the printer.
void printPairs(rt::Runtime& rt, const PairStore& store);
// Menu choice 6: the two pages about the program.
void showDocumentation(rt::Runtime& rt);
// The 40-column title, shown once before the first menu.
void titleScreen(rt::Runtime& rt);

}  // namespace drill
