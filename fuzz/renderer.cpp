// The renderer against libvterm: after any run of screen changes, the frames
// sent so far make the terminal show every cell, colour and the cursor of the
// model, also after the terminal's contents were lost or it was too small.
#include <string>
#include <vector>

#include "support.h"
#include "term/renderer.h"
#include "term/screen.h"
#include "term/too_small_notice.h"
#include "term/vt.h"
#include "support/screen_emulator.h"

namespace {

constexpr std::size_t MaxBytes = 2048;

void frame(plat::Renderer& r, const plat::TextScreen& s, testing_support::ScreenEmulator& e, bool compare) {
    std::string out;
    r.render(s, out);
    e.feed(out);
    if (!compare) return;
    if (const std::string d = e.firstDifference(s); !d.empty()) fuzz::fail("the terminal shows the model", d);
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
    plat::TextScreen s;
    plat::Renderer r;
    testing_support::ScreenEmulator e;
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
            case 9: frame(r, s, e, true); break;
            case 10:
                r.invalidate();
                frame(r, s, e, true);
                break;
            case 11: {
                // Too small, one size after another, the terminal erased
                // (a resize) or its contents lost (a continue) meanwhile, as
                // the console tells the renderer: the notice stays up.
                for (int n = 1 + in.next() % 3; n > 0; --n) {
                    int rows = 1 + in.next() % plat::TextScreen::Rows, cols = 1 + in.next() % 80;
                    if (rows == plat::TextScreen::Rows && cols == 80) rows -= 1;
                    r.setTerminalSize(rows, cols);
                    const int how = in.next() % 3;
                    if (how > 0) e.feed(plat::vt::clearAll());
                    if (how == 1) r.screenErased();
                    if (how == 2) r.invalidate();
                    frame(r, s, e, false);
                    if (const std::string d = noticeDifference(e, rows, cols); !d.empty())
                        fuzz::fail("the terminal shows the notice", d);
                }
                r.setTerminalSize(25, 80);
                frame(r, s, e, true);
                break;
            }
        }
    }
    frame(r, s, e, true);
    return 0;
}
