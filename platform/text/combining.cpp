/*
 * Answers two independent questions about a letter followed by a mark: whether a character is such
 * a mark, by range, and which single byte the pair makes, by table search.
 */
#include "text/combining.h"

#include <array>

namespace plat {
namespace {

struct Composition {
    char32_t base, mark;
    std::uint8_t code;
};

// Every code page 437 letter that decomposes into a letter and one mark.
constexpr std::array<Composition, 31> Compositions = {{
    {U'a', 0x0300, 133}, {U'e', 0x0300, 138}, {U'i', 0x0300, 141}, {U'o', 0x0300, 149},
    {U'u', 0x0300, 151}, {U'E', 0x0301, 144}, {U'a', 0x0301, 160}, {U'e', 0x0301, 130},
    {U'i', 0x0301, 161}, {U'o', 0x0301, 162}, {U'u', 0x0301, 163}, {U'a', 0x0302, 131},
    {U'e', 0x0302, 136}, {U'i', 0x0302, 140}, {U'o', 0x0302, 147}, {U'u', 0x0302, 150},
    {U'N', 0x0303, 165}, {U'n', 0x0303, 164}, {U'A', 0x0308, 142}, {U'O', 0x0308, 153},
    {U'U', 0x0308, 154}, {U'a', 0x0308, 132}, {U'e', 0x0308, 137}, {U'i', 0x0308, 139},
    {U'o', 0x0308, 148}, {U'u', 0x0308, 129}, {U'y', 0x0308, 152}, {U'A', 0x030A, 143},
    {U'a', 0x030A, 134}, {U'C', 0x0327, 128}, {U'c', 0x0327, 135},
}};

}  // namespace

bool isCombiningMark(char32_t u) {
    // Wider than the table: U+0304 is a mark here, yet composeCp437 gives nullopt for it with
    // every base.
    return (u >= 0x0300 && u <= 0x036F) || (u >= 0x1AB0 && u <= 0x1AFF) ||
           (u >= 0x1DC0 && u <= 0x1DFF) || (u >= 0x20D0 && u <= 0x20FF) ||
           (u >= 0xFE20 && u <= 0xFE2F);
}

std::optional<std::uint8_t> composeCp437(char32_t base, char32_t mark) {
    // Both halves must match exactly, case included: n with U+0303 gives 164, N gives 165, and x
    // runs off the end.
    for (const Composition& c : Compositions)
        if (c.base == base && c.mark == mark) return c.code;
    return std::nullopt;
}

}  // namespace plat
