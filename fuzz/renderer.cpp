// The renderer against libvterm: after any run of screen changes, the frames
// sent so far make the terminal show every cell, colour and the cursor of the
// model, also after the terminal's contents were lost or it was too small.
#include <string>

#include "support.h"
#include "term/renderer.h"
#include "term/screen.h"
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
                const bool rowShort = in.next() % 2;
                r.setTerminalSize(rowShort ? 24 : 25, rowShort ? 80 : 79);
                frame(r, s, e, false);  // the notice
                r.setTerminalSize(25, 80);
                frame(r, s, e, true);
                break;
            }
        }
    }
    frame(r, s, e, true);
    return 0;
}
