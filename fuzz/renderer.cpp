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
#include "support/screen_emulator.h"
#include "support/terminal_controls.h"
#include "support/terminals.h"

namespace {

constexpr std::size_t MaxBytes = 2048;

// The fuzzer's bytes, one at a time; 0 once they run out.
struct Bytes {
    std::string_view s;
    std::size_t at = 0;
    bool left() const { return at < s.size(); }
    std::uint8_t next() { return left() ? static_cast<std::uint8_t>(s[at++]) : 0; }
};

struct Terminal {
    plat::Renderer renderer;
    testing_support::ControlFilter filter;
    testing_support::ScreenEmulator emulator;
};

void frame(Terminal& t, const plat::TextScreen& s, bool compare) {
    std::string out;
    t.renderer.render(s, out);
    t.emulator.feed(t.filter.pass(out));
    if (!t.filter.dropped().empty()) fuzz::fail("only the entry's controls", t.filter.dropped().front());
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes in{fuzz::bytes(data, std::min(size, MaxBytes))};
    const Described& picked = pick(in.next());
    const plat::vt::Terminal& description = picked.terminal;
    plat::TextScreen s;
    Terminal t{plat::Renderer(), picked.filter.fresh(),
               testing_support::ScreenEmulator({.whiteBackground = true, .terminal = &description})};
    t.renderer.setTerminal(description);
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
                const bool rowShort = in.next() % 2;
                t.renderer.setTerminalSize(rowShort ? 24 : 25, rowShort ? 80 : 79);
                frame(t, s, false);  // the notice
                t.renderer.setTerminalSize(25, 80);
                frame(t, s, true);
                break;
            }
        }
    }
    frame(t, s, true);
    return 0;
}
