#pragma once
#include "drill/state.h"

namespace drill {

// Menu choice 1: pairs typed at the keyboard from slot 1 until a question
// "0"; then a drill over them.
void enterPairs(rt::Runtime& rt, PairStore& store);

}  // namespace drill
