#pragma once
#include <cstdint>
#include <optional>

namespace plat {

// A combining mark: the character is drawn over the one before it.
bool isCombiningMark(char32_t u);

// The code page 437 letter a base letter and one combining mark make
// (e + U+0301 is é, 130), or nullopt when the code page has no such letter.
std::optional<std::uint8_t> composeCp437(char32_t base, char32_t mark);

}  // namespace plat
