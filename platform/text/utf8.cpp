/*
 * Encodes characters as UTF-8 and decodes them with a state machine fed one byte at a time.
 * Between calls feed keeps the bits gathered, the number of bytes still due and the range allowed
 * for the next; nextUtf8 runs a fresh decoder over a string, while asciiRun skips plain stretches
 * without one.
 */
#include "text/utf8.h"

#include <cstring>

namespace plat {

void appendUtf8(std::string& out, char32_t u) {
    if ((u >= 0xD800 && u <= 0xDFFF) || u > 0x10FFFF) u = 0xFFFD;
    auto put = [&out](char32_t b) { out.push_back(static_cast<char>(b)); };
    if (u < 0x80) {
        put(u);
    } else if (u < 0x800) {
        // é, U+00E9, becomes C3 A9: the upper bits give 3, the low six 0x29.
        put(0xC0 | (u >> 6));
        put(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        put(0xE0 | (u >> 12));
        put(0x80 | ((u >> 6) & 0x3F));
        put(0x80 | (u & 0x3F));
    } else {
        put(0xF0 | (u >> 18));
        put(0x80 | ((u >> 12) & 0x3F));
        put(0x80 | ((u >> 6) & 0x3F));
        put(0x80 | (u & 0x3F));
    }
}

Utf8Decoder::Step Utf8Decoder::feed(std::uint8_t b) {
    if (need_ == 0) {
        if (b < 0x80) {
            code_ = b;
            return Step::Character;
        }
        // A lead byte: how many bytes follow, and the range of the first of them.
        lo_ = 0x80;
        hi_ = 0xBF;
        // C0 and C1 could only begin overlong forms of ASCII, so they fall through to Invalid.
        if (b >= 0xC2 && b <= 0xDF) {
            need_ = 1;
            code_ = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need_ = 2;
            code_ = b & 0x0F;
            if (b == 0xE0) lo_ = 0xA0;
            // ED A0 would begin the surrogates at U+D800.
            if (b == 0xED) hi_ = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            need_ = 3;
            code_ = b & 0x07;
            if (b == 0xF0) lo_ = 0x90;
            if (b == 0xF4) hi_ = 0x8F;
        } else {
            return Step::Invalid;
        }
        return Step::More;
    }
    if (b < lo_ || b > hi_) {
        // Forgetting the broken character lets the caller feed the same byte again, as it may
        // start one itself.
        need_ = 0;
        return Step::CutOff;
    }
    code_ = (code_ << 6) | (b & 0x3F);
    lo_ = 0x80;
    hi_ = 0xBF;
    return --need_ > 0 ? Step::More : Step::Character;
}

std::size_t asciiRun(std::string_view s, std::size_t pos) {
    const std::size_t start = pos;
    constexpr std::uint64_t High = 0x8080808080808080u;
    for (std::uint64_t word; pos + sizeof word <= s.size(); pos += sizeof word) {
        std::memcpy(&word, s.data() + pos, sizeof word);
        // The mask finds a high bit in whatever byte order; the loop below then finds the exact
        // byte.
        if (word & High) break;
    }
    while (pos < s.size() && static_cast<unsigned char>(s[pos]) < 0x80) ++pos;
    return pos - start;
}

std::optional<char32_t> nextUtf8(std::string_view s, std::size_t& pos) {
    const std::size_t start = pos;
    for (Utf8Decoder decoder; pos < s.size();) {
        const Utf8Decoder::Step step = decoder.feed(static_cast<std::uint8_t>(s[pos++]));
        if (step == Utf8Decoder::Step::Character) return decoder.character();
        if (step != Utf8Decoder::Step::More) break;
    }
    // Bytes taken after the first are given back: in E2 41 only E2 fails, and the next call
    // returns 'A'.
    pos = start + 1;
    return std::nullopt;
}

}  // namespace plat
