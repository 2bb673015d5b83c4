// What a terminal too small for the screen shows: the notice wrapped at words.
#include "term/too_small_notice.h"
#include "support/terminals.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(TooSmallNotice, WrapsAtWordsAndCutsOnlyWhatCannotFit) {
    struct Case {
        std::string text;
        int width;
        std::vector<std::string> lines;
    } cases[] = {
        {"Please make this terminal", 80, {"Please make this terminal"}},
        {"Please make this terminal", 11, {"Please make", "this", "terminal"}},
        {"Please make this terminal", 6, {"Please", "make", "this", "termin", "al"}},
        {"ab  cd", 5, {"ab cd"}},
        {"abc", 0, {"a", "b", "c"}},
        {"", 10, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(plat::wrapWords(c.text, c.width), c.lines) << c.text << " at " << c.width;
    // Only as many lines as the terminal has rows.
    EXPECT_EQ(plat::tooSmallNotice(1, 20, testing_support::xterm()), "\x1b[1;1HPlease make this");
}

