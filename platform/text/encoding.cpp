/*
 * Converts text between code page 437 and UTF-8 and tells what form some bytes have as UTF-8.
 * Bytes below 0x80 pass through unchanged both ways and the upper half goes through the glyph
 * table, so code page text turned into UTF-8 comes back as the same bytes. The functions share no
 * state.
 */
#include "text/encoding.h"

#include <cstdint>
#include <optional>

#include "text/cp437.h"
#include "text/utf8.h"

namespace plat {

namespace {

// The code page 437 byte of a character of today's text: ASCII as it is,
// others by their glyph, but never a glyph that stands for a control code.
std::optional<std::uint8_t> cp437Of(char32_t u) {
    // NUL must be caught here, because unicodeToCp437 gives nullopt for it.
    if (u < 0x80) return static_cast<std::uint8_t>(u);
    const auto c = unicodeToCp437(u);
    // ☺ is found as code 1, which in text would be a control byte, so it is refused.
    if (!c || *c < 0x80) return std::nullopt;
    return c;
}

}  // namespace

std::string cp437TextToUtf8(std::string_view cp437) {
    std::string out;
    out.reserve(cp437.size());
    for (char ch : cp437) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x80)
            out += ch;
        else
            appendUtf8(out, cp437ToUnicode(b));
    }
    return out;
}

Cp437Text utf8ToCp437Text(std::string_view utf8) {
    Cp437Text out;
    out.text.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();) {
        if (const std::size_t ascii = asciiRun(utf8, pos)) {
            out.text.append(utf8, pos, ascii);
            pos += ascii;
            continue;
        }
        // A failure still moves pos one byte on, so the loop ends; a cut-off E2 82 becomes two '?'
        // and counts as 2.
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

bool isUtf8Of(std::string_view utf8, std::string_view cp437) {
    std::size_t pos = 0;
    std::string glyph;
    for (char ch : cp437) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x80) {
            if (pos == utf8.size() || utf8[pos] != ch) return false;
            ++pos;
            continue;
        }
        glyph.clear();
        appendUtf8(glyph, cp437ToUnicode(b));
        // substr stops at the end of utf8, so a glyph cut short there compares unequal.
        if (utf8.substr(pos, glyph.size()) != glyph) return false;
        pos += glyph.size();
    }
    return pos == utf8.size();
}

Utf8Form utf8Form(std::string_view bytes) {
    Utf8Form form = Utf8Form::Ascii;
    for (std::size_t pos = 0; pos < bytes.size();) {
        pos += asciiRun(bytes, pos);
        // At the end nextUtf8 would report nullopt, and plain ASCII would come out as Invalid.
        if (pos == bytes.size()) break;
        const std::size_t start = pos;
        if (!nextUtf8(bytes, pos)) return Utf8Form::Invalid;
        if (pos - start > 1) form = Utf8Form::Multibyte;
    }
    return form;
}

}  // namespace plat
