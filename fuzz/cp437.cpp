// Code page 437 and UTF-8, against the system's strict UTF-8 converter
// (iconv), which nobody here wrote:
// - the one UTF-8 decoder reads any bytes as the system does: the same
//   characters where they are valid, a refusal where they are not;
// - the glyphs of any bytes, as the screen sends them to a UTF-8 terminal,
//   are valid UTF-8 without C0 or C1 controls or DEL, and each reads back as
//   the byte it came from (NUL shows as a blank);
// - any bytes as UTF-8 text come back unchanged, none replaced;
// - any code point encodes as valid UTF-8 of itself or U+FFFD, and maps to a
//   byte only if that byte's glyph maps back to the same byte.
#include <iconv.h>

#include <cstring>
#include <optional>
#include <string>

#include "support.h"
#include "term/charset.h"
#include "text/cp437.h"
#include "text/encoding.h"
#include "text/utf8.h"

namespace {

constexpr std::size_t MaxBytes = 4096;

// The characters of strict UTF-8 as the system reads them, or nullopt.
std::optional<std::u32string> systemDecode(std::string_view utf8) {
    static const iconv_t cd = iconv_open("UTF-32LE", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) fuzz::fail("no UTF-8 in iconv");
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::string in(utf8), out(4 * utf8.size(), '\0');
    char* src = in.data();
    char* dst = out.data();
    std::size_t srcLeft = in.size(), dstLeft = out.size();
    if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<std::size_t>(-1) || srcLeft != 0)
        return std::nullopt;
    std::u32string chars;
    for (std::size_t i = 0; i + 4 <= out.size() - dstLeft; i += 4) {
        char32_t u = 0;
        for (std::size_t k = 4; k-- > 0;) u = (u << 8) | static_cast<unsigned char>(out[i + k]);
        chars.push_back(u);
    }
    return chars;
}

// The characters as the program's decoder reads them, or nullopt.
std::optional<std::u32string> decode(std::string_view utf8) {
    std::u32string chars;
    for (std::size_t pos = 0; pos < utf8.size();) {
        const auto u = plat::nextUtf8(utf8, pos);
        if (!u) return std::nullopt;
        chars.push_back(*u);
    }
    return chars;
}

bool control(char32_t u) { return u < 0x20 || (u >= 0x7F && u <= 0x9F); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::bytes(data, std::min(size, MaxBytes));
    const auto chars = systemDecode(text);
    if (decode(text) != chars) fuzz::fail("the decoder reads as the system does", fuzz::escaped(text));
    if ((plat::utf8Form(text) == plat::Utf8Form::Invalid) != !chars) fuzz::fail("the form says what is valid", fuzz::escaped(text));

    const plat::GlyphEncoder screen;  // UTF-8
    plat::G0Set g0 = plat::G0Set::Ascii;
    std::string utf8;
    for (char c : text) screen.append(utf8, plat::cp437ToUnicode(static_cast<std::uint8_t>(c)), g0);
    const auto glyphs = systemDecode(utf8);
    if (!glyphs) fuzz::fail("valid UTF-8 out", fuzz::escaped(utf8));
    if (glyphs->size() != text.size()) fuzz::fail("one glyph a byte", fuzz::escaped(text));
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<std::uint8_t>(text[i]);
        const char32_t u = (*glyphs)[i];
        if (control(u)) fuzz::fail("no control character out", std::to_string(byte));
        if (plat::unicodeToCp437(u) != (byte == 0 ? ' ' : byte)) fuzz::fail("the glyph reads back", std::to_string(byte));
        if (control(plat::rightHalfGlyph(byte))) fuzz::fail("no control in a right half", std::to_string(byte));
    }
    const auto back = plat::utf8ToCp437Text(plat::cp437TextToUtf8(text));
    if (back.text != text || back.replaced != 0) fuzz::fail("text comes back from UTF-8", fuzz::escaped(text));

    for (std::size_t i = 0; i + 4 <= size; i += 4) {
        std::uint32_t raw;
        std::memcpy(&raw, data + i, 4);
        const char32_t u = raw;
        std::string one;
        plat::appendUtf8(one, u);
        const auto decoded = systemDecode(one);
        const bool representable = u <= 0x10FFFF && !(u >= 0xD800 && u <= 0xDFFF);
        if (!decoded || decoded->size() != 1 || (*decoded)[0] != (representable ? u : U'\uFFFD'))
            fuzz::fail("a code point encodes as itself or U+FFFD", std::to_string(raw));
        if (const auto c = plat::unicodeToCp437(u)) {
            if (*c == 0) fuzz::fail("nothing maps to NUL", std::to_string(raw));
            if (plat::unicodeToCp437(plat::cp437ToUnicode(*c)) != *c) fuzz::fail("a mapped byte's glyph maps back", std::to_string(raw));
            if (u < 0x80 && *c != u) fuzz::fail("ASCII stands for itself", std::to_string(raw));
        }
    }
    return 0;
}
