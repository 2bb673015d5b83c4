// What a terminal too small for the screen shows: the notice wrapped at
// words, in colours of its own.
#include "term/too_small_notice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "term/renderer.h"
#include "term/screen.h"
#include "support/screen_emulator.h"
#include "support/terminals.h"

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
    EXPECT_EQ(plat::tooSmallNotice(1, 20, testing_support::xterm()), "\x1b[40m\x1b[97m\x1b[1;1HPlease make this");
}

// On a terminal whose own colours are black on white, the notice the
// renderer draws is bright white on black, not the terminal's black text on
// the black it erased in: on every terminal tried, and in the plain set.
TEST(TooSmallNotice, ShowsOnATerminalWithABlackOnWhiteDefault) {
    std::vector<plat::vt::Terminal> terminals = {plat::vt::Terminal::plain()};
    for (std::string_view name : testing_support::TriedTerminals) terminals.push_back(testing_support::terminalNamed(name));
    for (const plat::vt::Terminal& t : terminals) {
        if (t.colours() == 0) continue;  // no colours: the terminal's own, which show
        SCOPED_TRACE(t.fromEntry() ? t.name() : "the plain set");
        plat::Renderer r;
        r.setTerminal(t);
        r.setTerminalSize(24, 80);
        plat::TextScreen s;
        s.write("MNEMOVAR");
        std::string out;
        r.render(s, out);
        testing_support::ScreenEmulator e({.whiteBackground = true, .rows = 24, .terminal = &t});
        e.feed(out);
        const std::string text(plat::TooSmallText);
        for (int col = 1; col <= static_cast<int>(text.size()); ++col) {
            ASSERT_EQ(e.ch(1, col), static_cast<char32_t>(text[static_cast<std::size_t>(col - 1)])) << col;
            EXPECT_TRUE(e.bgIsBlack(1, col)) << col;
            if (text[static_cast<std::size_t>(col - 1)] != ' ') {
                EXPECT_EQ(e.dosFg(1, col), 15) << col;
            }
        }
    }
}
