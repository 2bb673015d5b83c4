#pragma once
#include <cstdint>
#include <optional>

namespace plat {

// The glyph the PC screen shows for a code page 437 byte. Codes 1-31 and 127
// are the screen's graphic glyphs (☺ ♥ ► ↑ ⌂ ...); code 0 shows as a blank.
char32_t cp437ToUnicode(std::uint8_t c);

// The code page 437 byte for a character, or nullopt when it has none.
// U+0001-U+001F and U+007F map to their own codes, as the control bytes
// they are; U+0000 gives nullopt.
std::optional<std::uint8_t> unicodeToCp437(char32_t u);

// On a 40-column screen drawn two terminal columns per cell: what the right
// column of the cell shows, so lines and blocks stay joined across it.
char32_t rightHalfGlyph(std::uint8_t c);

// The printable ASCII character that stands in for a code's glyph on a
// terminal whose character set lacks it (é as e, ½ as %, ☺ as o).
char asciiFallback(std::uint8_t c);

// The byte (0x60-0x7E) that draws the code's glyph in the DEC Special
// Graphics set, or nullopt. Double lines are drawn as single ones.
std::optional<char> decSpecialGraphic(std::uint8_t c);

}  // namespace plat
