// Code page 437 to the terminal's UTF-8 and back:
// - the text of any bytes is valid UTF-8 without C0 or C1 controls or DEL;
// - each glyph reads back as the byte it came from (NUL shows as a blank);
// - any code point encodes as valid UTF-8, and maps to a byte only if that
//   byte's glyph maps back to the same byte.
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "support.h"
#include "text/cp437.h"

namespace {

constexpr std::size_t MaxBytes = 4096;

// Strict UTF-8: shortest forms only, no surrogates, nothing past U+10FFFF.
std::optional<std::vector<char32_t>> decodeUtf8(std::string_view s) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
        if (extra < 0 || i + static_cast<std::size_t>(extra) + 1 > s.size()) return std::nullopt;
        char32_t u = extra == 0 ? b : b & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            const auto c = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            if ((c & 0xC0) != 0x80) return std::nullopt;
            u = (u << 6) | (c & 0x3F);
        }
        static constexpr char32_t Least[] = {0, 0x80, 0x800, 0x10000};
        if (u < Least[extra] || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) return std::nullopt;
        out.push_back(u);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

bool control(char32_t u) { return u < 0x20 || (u >= 0x7F && u <= 0x9F); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::bytes(data, std::min(size, MaxBytes));
    const std::string utf8 = plat::cp437ToUtf8(text);
    const auto glyphs = decodeUtf8(utf8);
    if (!glyphs) fuzz::fail("valid UTF-8 out", fuzz::escaped(utf8));
    if (glyphs->size() != text.size()) fuzz::fail("one glyph a byte", fuzz::escaped(text));
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<std::uint8_t>(text[i]);
        const char32_t u = (*glyphs)[i];
        if (control(u)) fuzz::fail("no control character out", std::to_string(byte));
        if (plat::unicodeToCp437(u) != (byte == 0 ? ' ' : byte)) fuzz::fail("the glyph reads back", std::to_string(byte));
        if (control(plat::rightHalfGlyph(byte))) fuzz::fail("no control in a right half", std::to_string(byte));
    }

    for (std::size_t i = 0; i + 4 <= size; i += 4) {
        std::uint32_t raw;
        std::memcpy(&raw, data + i, 4);
        const char32_t u = raw;
        std::string one;
        plat::appendUtf8(one, u);
        const auto back = decodeUtf8(one);
        const bool representable = u <= 0x10FFFF && !(u >= 0xD800 && u <= 0xDFFF);
        if (!back || back->size() != 1 || (*back)[0] != (representable ? u : U'\uFFFD'))
            fuzz::fail("a code point encodes as itself or U+FFFD", std::to_string(raw));
        if (const auto c = plat::unicodeToCp437(u)) {
            if (*c == 0) fuzz::fail("nothing maps to NUL", std::to_string(raw));
            if (plat::unicodeToCp437(plat::cp437ToUnicode(*c)) != *c) fuzz::fail("a mapped byte's glyph maps back", std::to_string(raw));
            if (u < 0x80 && *c != u) fuzz::fail("ASCII stands for itself", std::to_string(raw));
        }
    }
    return 0;
}
