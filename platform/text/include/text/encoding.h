#pragma once
// Text crossing between the program (code page 437, one byte a character)
// and today's system (UTF-8 file names and files written by today's editors).
#include <cstddef>
#include <string>
#include <string_view>

namespace plat {

// Code page 437 text as UTF-8 text: bytes below 0x80 are ASCII and stay as
// they are, control codes too; the others become the characters the PC
// showed for them. (A byte's screen glyph, ☺ for 1, is cp437ToUnicode's.)
std::string cp437TextToUtf8(std::string_view cp437);

// Whether utf8 is exactly cp437TextToUtf8(cp437), without making it.
bool isUtf8Of(std::string_view utf8, std::string_view cp437);

// UTF-8 text in code page 437. A character that has no code page 437 form,
// and every byte that is not valid UTF-8, becomes '?' and is counted.
struct Cp437Text {
    std::string text;
    std::size_t replaced = 0;
};
Cp437Text utf8ToCp437Text(std::string_view utf8);

// What bytes are as UTF-8: not valid, plain ASCII (which is code page 437
// too), or valid with at least one multi-byte sequence, as today's editors
// write; a text of several pieces is Multibyte when every piece is valid and
// one of them is Multibyte.
enum class Utf8Form { Invalid, Ascii, Multibyte };
Utf8Form utf8Form(std::string_view bytes);

inline constexpr std::string_view Utf8Bom = "\xEF\xBB\xBF";

}  // namespace plat
