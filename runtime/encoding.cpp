#include "runtime/encoding.h"

#include <optional>

#include "text/cp437.h"

namespace rt {

namespace {

// The character at pos, moving pos past it; nullopt (pos past one byte) for
// a byte that does not start a valid UTF-8 sequence.
std::optional<char32_t> nextUtf8(std::string_view s, std::size_t& pos) {
    const auto b = static_cast<unsigned char>(s[pos++]);
    if (b < 0x80) return b;
    int need;
    char32_t code;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        need = 1, code = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        need = 2, code = b & 0x0F;
        if (b == 0xE0) lo = 0xA0;
        if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        need = 3, code = b & 0x07;
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;
    } else {
        return std::nullopt;
    }
    std::size_t p = pos;
    for (int i = 0; i < need; ++i, ++p) {
        if (p >= s.size()) return std::nullopt;
        const auto c = static_cast<unsigned char>(s[p]);
        if (c < lo || c > hi) return std::nullopt;
        code = (code << 6) | (c & 0x3F);
        lo = 0x80, hi = 0xBF;
    }
    pos = p;
    return code;
}

// The code page 437 byte of a character of today's text: ASCII as it is,
// others by their glyph, but never a glyph that stands for a control code.
std::optional<std::uint8_t> cp437Of(char32_t u) {
    if (u < 0x80) return static_cast<std::uint8_t>(u);
    const auto c = plat::unicodeToCp437(u);
    if (!c || *c < 0x80) return std::nullopt;
    return c;
}

}  // namespace

std::string cp437ToUtf8Text(std::string_view cp437) {
    std::string out;
    out.reserve(cp437.size());
    for (char ch : cp437) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x80)
            out += ch;
        else
            plat::appendUtf8(out, plat::cp437ToUnicode(b));
    }
    return out;
}

Cp437Text utf8ToCp437Text(std::string_view utf8) {
    Cp437Text out;
    out.text.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();) {
        const auto u = nextUtf8(utf8, pos);
        const auto c = u ? cp437Of(*u) : std::nullopt;
        if (c) {
            out.text += static_cast<char>(*c);
        } else {
            out.text += '?';
            ++out.replaced;
        }
    }
    return out;
}

Utf8Form utf8Form(std::string_view bytes) {
    Utf8Form form = Utf8Form::Ascii;
    for (std::size_t pos = 0; pos < bytes.size();) {
        const std::size_t start = pos;
        if (!nextUtf8(bytes, pos)) return Utf8Form::Invalid;
        if (pos - start > 1) form = Utf8Form::Multibyte;
    }
    return form;
}

std::string shownName(std::string_view fsName) {
    std::string shown = utf8ToCp437Text(fsName).text;
    for (char& c : shown) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 32 || b == 127) c = '?';
    }
    return shown;
}

}  // namespace rt
