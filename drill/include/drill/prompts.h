#pragma once
// The prompts the operations and the menu share.
#include "runtime/runtime.h"

namespace drill {

// The continue prompt on row 24; waits for any key.
void waitForKey(rt::Runtime& run);

}  // namespace drill
