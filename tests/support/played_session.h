#pragma once
// Key scripts played on the real mnemovar in a pseudo-terminal, each a list
// of steps that end on a screen: the benchmark's fixed session and the
// sessions beside it, which the terminal tests play as well.
#include <functional>
#include <string>
#include <vector>

#include "support/pty_session.h"

namespace testing_support {

struct SessionStep {
    std::string name;
    std::string keys;
    bool typed = false;  // the keys one at a time, each echo waited for
    std::function<bool(const PtySession&)> done = {};  // empty: the screen changes
};

bool showsText(const PtySession& t, std::string_view text);
// The menu with its prompt waiting, no note under it.
bool menuWaiting(const PtySession& t);

// From the start to the menu after a drill: the title, the menu, a rejected
// choice, both documentation pages, the entry of a pair typed key by key, a
// drill with a miss and a hit.
std::vector<SessionStep> fixedSession();
// From the menu and back: a choice typed past its row's end, whose note
// scrolls the menu up one row.
std::vector<SessionStep> rowScroll();
// From the menu: a load, its list of the folder's question files, and the
// first question of TALO.DTA, whose first question is given.
std::vector<SessionStep> loadListing(const std::string& firstQuestion);
// From a drill's first question: `misses` questions missed three times
// (the second- and third-try screens, the answer shown), then one hit, and
// E back to the menu.
std::vector<SessionStep> drillWithMisses(int misses, const std::string& hitAnswer);
// From the menu and back: Q and Enter, then N at the question it asks, and
// the note that follows.
std::vector<SessionStep> quitDeclined();
// From the menu, pairs in memory: a drill whose first reply is typed up to
// the screen's last column, the miss, the second try, and E to the menu.
std::vector<SessionStep> replyToLastColumn();

}  // namespace testing_support
