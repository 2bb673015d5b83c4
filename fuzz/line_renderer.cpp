// The line renderer on screens drawn as the program draws them (text put
// anywhere, frames of box characters, line ends, scrolls, clears, prompts
// and typed lines): what it writes is text and line ends alone, valid UTF-8
// or one byte a character in an 8-bit set, and nothing is written twice for
// a screen that did not change.
#include <string>

#include "support.h"
#include "term/charset.h"
#include "term/line_renderer.h"
#include "term/screen.h"
#include "text/encoding.h"

namespace {

constexpr std::size_t MaxBytes = 2048;

// Mostly box characters and letters, so that frames and text meet.
std::uint8_t glyph(fuzz::Bytes& in) {
    const std::uint8_t b = in.next();
    switch (b % 4) {
        case 0: return static_cast<std::uint8_t>(179 + b % 40);
        case 1: return static_cast<std::uint8_t>('A' + b % 26);
        case 2: return ' ';
        default: return b;
    }
}

void checkText(const std::string& out, bool utf8) {
    for (char c : out) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 ? b != '\n' : b == 0x7F || (!utf8 && b >= 0x80 && b < 0xA0))
            fuzz::fail("only text and line ends", fuzz::escaped(out));
    }
    if (utf8 && plat::utf8Form(out) == plat::Utf8Form::Invalid) fuzz::fail("valid UTF-8", fuzz::escaped(out));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Bytes in{fuzz::bytes(data, std::min(size, MaxBytes))};
    const bool utf8 = in.next() % 2 == 0;
    plat::LineRenderer r(in.next() % 2 == 0, utf8 ? plat::GlyphEncoder() : plat::GlyphEncoder("ISO-8859-1"));
    plat::TextScreen s;
    std::string out;
    auto render = [&](bool wait) {
        out.clear();
        wait ? r.atWait(s, out) : r.atPoint(s, out);
        checkText(out, utf8);
        out.clear();
        wait ? r.atWait(s, out) : r.atPoint(s, out);
        if (!out.empty()) fuzz::fail("nothing again for the same screen", fuzz::escaped(out));
    };
    while (in.left()) {
        switch (in.next() % 10) {
            case 0: s.setWidth(in.next() % 2 ? 40 : 80); break;
            case 1: {
                const int row = 1 + in.next() % plat::TextScreen::Rows;
                s.locate(row, 1 + in.next() % s.width());
                break;
            }
            case 2:
                for (int n = in.next() % 100; n > 0; --n) s.put(glyph(in));
                break;
            case 3: {
                // A line of one box character, as frames are drawn.
                const std::uint8_t line = static_cast<std::uint8_t>(179 + in.next() % 40);
                for (int n = in.next() % 80; n > 0; --n) s.put(line);
                break;
            }
            case 4: s.lineEnd(); break;
            case 5: s.clear(); break;
            case 6: render(false); break;
            case 7: render(true); break;
            case 8: {
                // A line typed at a wait.
                out.clear();
                r.atWait(s, out);
                for (int n = in.next() % 90; n > 0; --n) s.put(glyph(in));
                r.lineTyped(s, out);
                checkText(out, utf8);
                s.lineEnd();
                break;
            }
            case 9: {
                out.clear();
                r.atWait(s, out);
                r.keyShown(s, plat::Key::character(in.next()), in.next() % 2 == 0);
                break;
            }
        }
    }
    out.clear();
    r.endLine(out);
    return 0;
}
