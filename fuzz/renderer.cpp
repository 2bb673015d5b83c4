// The renderer against libvterm: after any run of screen changes, the frames
// sent so far make the terminal show every cell, colour and the cursor of the
// model, also after the terminal's contents were lost or it was too small.
// The first byte picks the terminal: one of the entries tried, or the plain
// set; what libvterm reads passes a filter that drops every control the
// entry lacks and erases in the terminal's own (white) background where the
// entry has no bce.
#include <string>
#include <vector>

#include "support.h"
#include "term/renderer.h"
#include "term/screen.h"
#include "term/too_small_notice.h"
#include "term/vt.h"
#include "support/screen_emulator.h"
#include "support/terminal_controls.h"
#include "support/terminals.h"

namespace {

constexpr std::size_t MaxBytes = 2048;

struct Terminal {
    const plat::vt::Terminal& description;
    plat::Renderer renderer;
    testing_support::ControlFilter filter;
    testing_support::ScreenEmulator emulator;
};

// Output as the terminal reads it: only the entry's controls may be sent.
void feed(Terminal& t, const std::string& out) {
    t.emulator.feed(t.filter.pass(out));
    if (!t.filter.dropped().empty()) fuzz::fail("only the entry's controls", t.filter.dropped().front());
}

void frame(Terminal& t, const plat::TextScreen& s, bool compare) {
    std::string out;
    t.renderer.render(s, out);
    feed(t, out);
    if (!compare) return;
    if (const std::string d = t.emulator.firstDifference(s); !d.empty()) fuzz::fail("the terminal shows the model", d);
}

// The terminals, each with its filter as made (made once: the entry's
// controls take a while to expand).
struct Described {
    const plat::vt::Terminal& terminal;
    testing_support::ControlFilter filter;
};

const Described& pick(std::uint8_t b) {
    static const plat::vt::Terminal plain = plat::vt::Terminal::plain();
    static const std::vector<Described> all = [] {
        std::vector<Described> v;
        for (std::string_view name : testing_support::TriedTerminals) {
            const plat::vt::Terminal& t = testing_support::terminalNamed(name);
            v.push_back({t, testing_support::ControlFilter(t)});
        }
        v.push_back({plain, testing_support::ControlFilter(plain)});
        return v;
    }();
    return all[b % all.size()];
}

// What differs between the terminal's first rows and columns and the notice
// for a terminal of that size; "" when it shows just the notice there.
std::string noticeDifference(const testing_support::ScreenEmulator& e, int rows, int cols) {
    const std::vector<std::string> lines = plat::wrapWords(plat::TooSmallText, cols);
    for (int row = 1; row <= rows; ++row) {
        const std::size_t at = static_cast<std::size_t>(row - 1);
        const std::string line = at < lines.size() ? lines[at] : "";
        for (int col = 1; col <= cols; ++col) {
            const std::size_t c = static_cast<std::size_t>(col - 1);
            const char32_t want = c < line.size() ? static_cast<char32_t>(line[c]) : U' ';
            if (e.ch(row, col) != want)
                return "row " + std::to_string(row) + " column " + std::to_string(col) + " of a " +
                       std::to_string(rows) + "x" + std::to_string(cols) + " terminal";
        }
    }
    return "";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Bytes in{fuzz::bytes(data, std::min(size, MaxBytes))};
    const Described& picked = pick(in.next());
    plat::TextScreen s;
    Terminal t{picked.terminal, plat::Renderer(), picked.filter.fresh(),
               testing_support::ScreenEmulator({.whiteBackground = true, .terminal = &picked.terminal})};
    t.renderer.setTerminal(t.description);
    while (in.left()) {
        switch (in.next() % 12) {
            case 0: s.setWidth(in.next() % 2 ? 40 : 80); break;
            case 1: s.setColour(in.next()); break;
            case 2: {
                const int row = 1 + in.next() % plat::TextScreen::Rows;
                s.locate(row, 1 + in.next() % s.width());
                break;
            }
            case 3: s.put(in.next()); break;
            case 4:
                for (int n = in.next() % 32; n > 0; --n) s.put(in.next());
                break;
            case 5: s.lineEnd(); break;
            case 6: s.unput(); break;
            case 7: s.clear(); break;
            case 8: s.setCursorVisible(in.next() % 2); break;
            case 9: frame(t, s, true); break;
            case 10:
                t.renderer.invalidate();
                frame(t, s, true);
                break;
            case 11: {
                // Too small, one size after another, the terminal erased
                // (a resize) or its contents lost (a continue) meanwhile, as
                // the console tells the renderer: the notice stays up.
                for (int n = 1 + in.next() % 3; n > 0; --n) {
                    int rows = 1 + in.next() % plat::TextScreen::Rows, cols = 1 + in.next() % 80;
                    if (rows == plat::TextScreen::Rows && cols == 80) rows -= 1;
                    t.renderer.setTerminalSize(rows, cols);
                    const int how = in.next() % 3;
                    if (how > 0) feed(t, t.description.clearAll());
                    if (how == 1) t.renderer.screenErased();
                    if (how == 2) t.renderer.invalidate();
                    frame(t, s, false);
                    if (const std::string d = noticeDifference(t.emulator, rows, cols); !d.empty())
                        fuzz::fail("the terminal shows the notice", d);
                }
                t.renderer.setTerminalSize(25, 80);
                frame(t, s, true);
                break;
            }
        }
    }
    frame(t, s, true);
    return 0;
}
