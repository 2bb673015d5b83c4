#pragma once
#include <string>
#include <string_view>

#include "drill/state.h"

namespace drill {

// The counters of one drill run.
struct DrillTally {
    float asked = 0;
    float correct = 0;
};

// Letters a to z in capitals; every other character as it is.
std::string foldCase(std::string_view text);

// Asks pairs 1 to pairCount in order, three tries each; E leaves.
void runDrill(rt::Runtime& rt, PairStore& store);

}  // namespace drill
