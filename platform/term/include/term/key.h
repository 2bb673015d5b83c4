#pragma once
#include <cstdint>
#include <string>

namespace plat {

// One key press as the DOS keyboard gave it: a code page 437 character,
// or an extended key (arrows, function keys) known by its scan code.
struct Key {
    enum class Kind : std::uint8_t { Char, Extended };
    Kind kind = Kind::Char;
    std::uint8_t code = 0;

    static constexpr std::uint8_t Enter = 13;
    static constexpr std::uint8_t Backspace = 8;
    static constexpr std::uint8_t Escape = 27;

    static Key character(std::uint8_t c) { return {Kind::Char, c}; }
    static Key extended(std::uint8_t scan) { return {Kind::Extended, scan}; }

    bool isChar() const { return kind == Kind::Char; }
    bool is(std::uint8_t c) const { return kind == Kind::Char && code == c; }

    // The key's text: one character, or NUL and the scan code for an extended key.
    std::string text() const {
        if (kind == Kind::Char) return std::string(1, static_cast<char>(code));
        return std::string{'\0', static_cast<char>(code)};
    }

    friend bool operator==(const Key&, const Key&) = default;
};

// Scan codes of the extended keys the decoder knows.
namespace scan {
constexpr std::uint8_t Unknown = 0;
constexpr std::uint8_t F1 = 59;  // F1..F10 are 59..68
constexpr std::uint8_t Home = 71, Up = 72, PageUp = 73, Left = 75, Right = 77;
constexpr std::uint8_t End = 79, Down = 80, PageDown = 81, Insert = 82, Delete = 83;
constexpr std::uint8_t F11 = 133, F12 = 134;
}  // namespace scan

}  // namespace plat
