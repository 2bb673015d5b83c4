/*
 * Builds key scripts as plain data: a step pairs the keys to send with a predicate that tells when
 * the terminal shows the screen they lead to. Nothing here sends a key or waits; that is left to
 * whoever plays the steps. The scripts are made to be chained, so one must start on the screen the
 * last one ended on: most begin and end at the menu, while loadListing stops at a drill question,
 * where drillWithMisses takes over.
 */
#include "support/played_session.h"

namespace testing_support {

namespace {

// The predicate owns a copy of the text, since it is called long after the builder's temporaries,
// such as the quoted question in loadListing, are gone. It also holds if the text was on the
// screen before the keys went out.
std::function<bool(const PtySession&)> showing(std::string text) {
    return [text](const PtySession& t) { return showsText(t, text); };
}

}  // namespace

// Searches row by row, so text that wraps onto a second row is not found.
bool showsText(const PtySession& t, std::string_view text) {
    for (int r = 1; r <= t.rows(); ++r)
        if (t.rowText(r).find(text) != std::string::npos) return true;
    return false;
}

// The prompt can still stand on row 22 while a note is up, so the note's texts must be gone too;
// steps without keys, such as "menu again after the note", rely on this. The screen needs at least
// 22 rows, or rowText throws.
bool menuWaiting(const PtySession& t) {
    return t.rowText(22).find("WHAT NUMBER DO YOU WISH TO RUN") != std::string::npos && t.cursorRow() == 22 &&
           t.cursorCol() == 67 && !showsText(t, "YOU MUST ENTER") && !showsText(t, "PRESS ANY KEY");
}

std::vector<SessionStep> fixedSession() {
    std::string title;
    // The title screen is matched with a space after each character, "Press" as "P r e s s ". The
    // braces make a string of two characters; parentheses would take c as a count of spaces.
    for (char c : std::string("Press space bar to continue")) title += std::string{c, ' '};
    // Typed steps have no predicate, and the Enter that ends their text opens the next step. The 0
    // at question 2 closes the entry with one pair, and "leonardo" has to hit although the pair
    // was typed as "Leonardo".
    return {
        {"title (first frame)", "", false, showing(title)},
        {"menu", " ", false, menuWaiting},
        {"rejected choice: beep and note", "9\r", false, showing("YOU MUST ENTER A NUMBER FROM 1 TO 7")},
        {"menu again after the note", "", false, menuWaiting},
        {"documentation page 1", "6\r", false, showing("< PRESS ANY KEY TO CONTINUE >")},
        {"documentation page 2 (scrolls)", " ", false, showing("the sample stays intact.")},
        {"menu", " ", false, menuWaiting},
        {"entry: introduction", "1\r", false, showing("Now you can enter")},
        {"entry: question screen", " ", false, showing("THIS IS QUESTION # 1 YOU ARE ENTERING:")},
        {"entry: question typed", "Who painted the Mona Lisa?", true},
        {"entry: answer asked", "\r", false, showing("NOW ENTER THE ANSWER.....")},
        {"entry: answer typed", "Leonardo", true},
        {"entry: next question screen", "\r", false, showing("THIS IS QUESTION # 2 YOU ARE ENTERING:")},
        {"drill: first question", "0\r", false, showing("\"Who painted the Mona Lisa?\"")},
        {"drill: a miss", "picasso\r", false, showing("NO, NOT QUITE.")},
        {"drill: second try", " ", false, showing("AND THIS IS YOUR 2ND TRY FOR IT.")},
        {"drill: a hit", "leonardo\r", false, showing("GREAT....YOU GOT IT !")},
        {"menu after the drill", " ", false, menuWaiting},
    };
}

// From the prompt's column 67, an 80-column row has room for 14 characters (67 to 80), so 16 run
// two past its end.
std::vector<SessionStep> rowScroll() {
    return {
        {"a choice typed past the row's end", std::string(16, 'x'), true},
        {"one-row scroll: the note below it", "\r", false, showing("YOU MUST ENTER A NUMBER FROM 1 TO 7")},
        {"menu again after the note", "", false, menuWaiting},
    };
}

// The quotes around the question keep a longer question that contains it from matching. Quotes
// included, it must fit on one screen row.
std::vector<SessionStep> loadListing(const std::string& firstQuestion) {
    return {
        {"load: file list", "2\r", false, showing("GIVE NAME OF FILE NOW")},
        {"load: first question", "\r", false, showing("\"" + firstQuestion + "\"")},
    };
}

// A missed question takes six steps and the ending three, so misses = 2 gives 15 steps. "wrong"
// must not be a right answer, and hitAnswer must fit the question that is up after the last miss.
std::vector<SessionStep> drillWithMisses(int misses, const std::string& hitAnswer) {
    std::vector<SessionStep> steps;
    for (int i = 0; i < misses; ++i) {
        steps.push_back({"drill: a first miss", "wrong\r", false, showing("NO, NOT QUITE.")});
        steps.push_back({"drill: second try", " ", false, showing("AND THIS IS YOUR 2ND TRY FOR IT.")});
        steps.push_back({"drill: a second miss", "wrong\r", false, showing("NO, NOT QUITE.")});
        steps.push_back({"drill: third try", " ", false, showing("AND THIS IS YOUR 3RD AND FINAL TRY.")});
        steps.push_back({"drill: a final miss", "wrong\r", false, showing("THAT WAS YOUR LAST TRY.")});
        steps.push_back({"drill: first try after a final miss", " ", false, showing("WHAT IS THE EXACT ANSWER")});
    }
    steps.push_back({"drill: a hit", hitAnswer + "\r", false, showing("GREAT....YOU GOT IT !")});
    steps.push_back({"drill: next question", " ", false, showing("WHAT IS THE EXACT ANSWER")});
    steps.push_back({"drill: E to the menu", "E\r", false, menuWaiting});
    return steps;
}

// Q needs Enter, but the N is a single key without one.
std::vector<SessionStep> quitDeclined() {
    return {
        {"quit: Q and its question", "Q\r", false, showing("DO YOU REALLY WANT TO END (Y/N)?")},
        {"quit: N, the note below it", "n", false, showing("YOU MUST ENTER A NUMBER FROM 1 TO 7")},
        {"menu again after the note", "", false, menuWaiting},
    };
}

// 78 characters from column 3 end at column 80. Enter is a step of its own, so the full row stands
// on the screen before the reply is judged.
std::vector<SessionStep> replyToLastColumn() {
    return {
        {"drill: first question", "3\r", false, showing("THIS IS QUESTION # 1 :")},
        // The reply starts at column 3, after "? ".
        {"drill: a reply typed to the last column", std::string(78, 'x'), true},
        {"drill: a miss", "\r", false, showing("NO, NOT QUITE.")},
        {"drill: second try", " ", false, showing("AND THIS IS YOUR 2ND TRY FOR IT.")},
        {"drill: E to the menu", "E\r", false, menuWaiting},
    };
}

}  // namespace testing_support
