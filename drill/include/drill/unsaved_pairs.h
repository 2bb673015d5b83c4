#pragma once
// The safety net for pairs typed at the keyboard: those in memory that no
// save has written are kept when the run ends any other way (a quit, the
// keyboard's end, a signal, a failure), as a question file like any other,
// $XDG_STATE_HOME/mnemovar/unsaved-YYYYMMDD-HHMMSS.DTA, and one line on
// standard error says where. No screen shows any of it.
#include "drill/store.h"

namespace drill {

// From now on; called once the terminal is set up, so that on every way out
// the line comes after the screen is given back.
void keepUnsavedPairs();

// Pair k of the store was just typed, and pairs 1 to count (k among them)
// are typed and not saved: from now on they are what is kept. The pair after
// those kept adds its own lines alone.
void pairTyped(PairStore& store, int k, int count);
// Pairs 1 to count of the store were typed and are not saved; any of them
// changed since is told by pairTyped.
void pairsTyped(PairStore& store, int count);
// The pairs in memory are a file's now (saved, or loaded): nothing is kept.
void pairsInAFile(PairStore& store);

// The run ends: the pairs kept are written now, the line held for after the
// screen while it is shown.
void writeUnsavedPairs() noexcept;

}  // namespace drill
