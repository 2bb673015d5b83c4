#pragma once
// UTF-8 both ways, strict: shortest forms only, no surrogates, nothing past
// U+10FFFF. Every UTF-8 the programs read or write goes through here.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plat {

// UTF-8 of one character; a surrogate or a value past U+10FFFF gives U+FFFD.
void appendUtf8(std::string& out, char32_t u);

// Decodes UTF-8 fed one byte at a time, so that a character may come in
// pieces (as typed keys do).
class Utf8Decoder {
public:
    enum class Step {
        Character,  // the byte ends a character: character() holds it
        More,       // the byte is taken; the character needs more
        Invalid,    // the byte starts no character
        CutOff,     // the byte cannot go on with the character begun, which is
                    // broken; the byte itself is not taken
    };
    Step feed(std::uint8_t b);
    char32_t character() const { return code_; }
    // Part of a character is taken.
    bool pending() const { return need_ > 0; }
    void reset() { need_ = 0; }

private:
    char32_t code_ = 0;
    int need_ = 0;            // continuation bytes still to come
    std::uint8_t lo_ = 0x80;  // the range of the next one, which rules out
    std::uint8_t hi_ = 0xBF;  // overlong forms, surrogates and values past U+10FFFF
};

// How many bytes from pos on are ASCII, read a word at a time: text is mostly
// ASCII, and a byte below 0x80 is a character of its own.
std::size_t asciiRun(std::string_view s, std::size_t pos);

// The character at pos, moving pos past it; nullopt, with pos one byte on,
// where no valid character starts.
std::optional<char32_t> nextUtf8(std::string_view s, std::size_t& pos);

}  // namespace plat
