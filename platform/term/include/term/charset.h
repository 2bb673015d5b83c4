#pragma once
// The terminal's character set, taken from the locale: how each code page 437
// glyph is sent to it, and what the bytes it sends for typed keys stand for.
// UTF-8 terminals get UTF-8; any other codeset gets what it has of each glyph,
// line drawing through the terminal's line-drawing set (smacs/rmacs and its
// acsc map), and ASCII otherwise.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "term/vt.h"

namespace plat {

// The locale's codeset (nl_langinfo(CODESET)); setlocale(LC_CTYPE, "") is
// the program's to call first. When the system lacks the locale the
// environment names, the codeset in that name (en_US.UTF-8) still tells
// what the terminal uses.
std::string localeCodeset();
// The codeset part of a locale name: "UTF-8" of "de_DE.UTF-8@euro", "" if none.
std::string codesetOfName(std::string_view localeName);
bool isUtf8(std::string_view codeset);

// The character of each byte 0x80-0xFF typed in an 8-bit codeset; 0 where
// the byte stands for no character on its own.
using HighByteTable = std::array<char32_t, 128>;

// The keys' table for a codeset; nullopt for UTF-8, which needs no table.
std::optional<HighByteTable> highByteTable(const std::string& codeset);

// The set the terminal draws text in, as far as the sender knows: letters, or
// the line-drawing set (smacs in force). The one part of sending glyphs that
// changes (only outside UTF-8). It is terminal state, kept by whoever keeps
// the rest of it.
enum class G0Set : std::uint8_t { Ascii, DecGraphics, Unknown };

// Sends glyphs in the terminal's codeset. Never a byte 0x80-0x9F outside
// UTF-8: those are C1 controls to an 8-bit terminal. Its table of forms is
// built once, when it is made for a codeset, and never changes: copies share
// it. The G0 state it works on is the caller's.
class GlyphEncoder {
public:
    GlyphEncoder() = default;  // UTF-8
    // Line drawing outside the codeset through the terminal's own set, where
    // its description has one.
    explicit GlyphEncoder(const std::string& codeset, const vt::Terminal& terminal = vt::Terminal::plain());

    bool utf8() const { return table_ == nullptr; }
    // The glyph (one of code page 437's), switching G0 when the glyph
    // needs the other set.
    void append(std::string& out, char32_t glyph, G0Set& g0) const;
    // The glyph if it needs no switch from the set now in use; false if it does.
    bool appendWithoutSwitch(std::string& out, char32_t glyph, G0Set g0) const;
    // Code page 437 text for a line of a report, in this codeset with nothing
    // a terminal acts on (SafeFor::ReportLine), line drawing in its ASCII
    // form, as no set is switched.
    std::string reportText(std::string_view cp437) const;
    // Back to letters, so that text from anyone else shows as letters.
    void endFrame(std::string& out, G0Set& g0) const;
    // The attributes were reset with sgr0, which on some terminals also ends
    // the line-drawing set.
    void attributesReset(G0Set& g0) const;

private:
    struct Table;
    std::shared_ptr<const Table> table_;  // none for UTF-8
};

}  // namespace plat
