#include "text/cp437.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace plat {
namespace {

constexpr std::array<char32_t, 256> Glyphs = {
    // 0x00-0x1F: the screen's graphic glyphs; NUL shows as a blank.
    U' ', U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•', U'◘', U'○', U'◙', U'♂', U'♀', U'♪', U'♫', U'☼',
    U'►', U'◄', U'↕', U'‼', U'¶', U'§', U'▬', U'↨', U'↑', U'↓', U'→', U'←', U'∟', U'↔', U'▲', U'▼',
    // 0x20-0x7F: ASCII, with ⌂ at 0x7F.
    U' ', U'!', U'"', U'#', U'$', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',', U'-', U'.', U'/',
    U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7', U'8', U'9', U':', U';', U'<', U'=', U'>', U'?',
    U'@', U'A', U'B', U'C', U'D', U'E', U'F', U'G', U'H', U'I', U'J', U'K', U'L', U'M', U'N', U'O',
    U'P', U'Q', U'R', U'S', U'T', U'U', U'V', U'W', U'X', U'Y', U'Z', U'[', U'\\', U']', U'^', U'_',
    U'`', U'a', U'b', U'c', U'd', U'e', U'f', U'g', U'h', U'i', U'j', U'k', U'l', U'm', U'n', U'o',
    U'p', U'q', U'r', U's', U't', U'u', U'v', U'w', U'x', U'y', U'z', U'{', U'|', U'}', U'~', U'⌂',
    // 0x80-0xFF
    U'Ç', U'ü', U'é', U'â', U'ä', U'à', U'å', U'ç', U'ê', U'ë', U'è', U'ï', U'î', U'ì', U'Ä', U'Å',
    U'É', U'æ', U'Æ', U'ô', U'ö', U'ò', U'û', U'ù', U'ÿ', U'Ö', U'Ü', U'¢', U'£', U'¥', U'₧', U'ƒ',
    U'á', U'í', U'ó', U'ú', U'ñ', U'Ñ', U'ª', U'º', U'¿', U'⌐', U'¬', U'½', U'¼', U'¡', U'«', U'»',
    U'░', U'▒', U'▓', U'│', U'┤', U'╡', U'╢', U'╖', U'╕', U'╣', U'║', U'╗', U'╝', U'╜', U'╛', U'┐',
    U'└', U'┴', U'┬', U'├', U'─', U'┼', U'╞', U'╟', U'╚', U'╔', U'╩', U'╦', U'╠', U'═', U'╬', U'╧',
    U'╨', U'╤', U'╥', U'╙', U'╘', U'╒', U'╓', U'╫', U'╪', U'┘', U'┌', U'█', U'▄', U'▌', U'▐', U'▀',
    U'α', U'ß', U'Γ', U'π', U'Σ', U'σ', U'µ', U'τ', U'Φ', U'Θ', U'Ω', U'δ', U'∞', U'φ', U'ε', U'∩',
    U'≡', U'±', U'≥', U'≤', U'⌠', U'⌡', U'÷', U'≈', U'°', U'∙', U'·', U'√', U'ⁿ', U'²', U'■', U'\u00A0',
};

// One printable ASCII character for each code, in code order.
constexpr std::string_view Fallback =
    " oo*****#o#*****><|!PS-|^v><L-^v"
    " !\"#$%&'()*+,-./0123456789:;<=>?"
    "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_"
    "`abcdefghijklmnopqrstuvwxyz{|}~^"
    "CueaaaaceeeiiiAAEaAooouuyOUcLYPf"
    "aiounNao?--%%!<>###|++++++|+++++"
    "++++-++++++++=+++++++++++++#####"
    "asGpSsutFOOd8fen=+><()/~o..vn2# ";
static_assert(Fallback.size() == 256);

// DEC Special Graphics: the final byte for the line-drawing codes 176-218
// (shades as the checkerboard, double lines as single ones), 0 for none.
constexpr std::string_view DecLines =
    "aaaxuuukkuxkjjjkmvwtqnttmlvwtqnvvwwmmllnnjl";
static_assert(DecLines.size() == 218 - 176 + 1);

// The other glyphs the set has: ♦ £ π ± ≥ ≤ ° ∙ ·
constexpr std::array<std::pair<std::uint8_t, char>, 9> DecSymbols = {{
    {4, '`'}, {156, '}'}, {227, '{'}, {241, 'g'}, {242, 'z'}, {243, 'y'}, {248, 'f'},
    {249, '~'}, {250, '~'},
}};

using Entry = std::pair<char32_t, std::uint8_t>;

// Other characters drawn with the same glyph: Greek beta at ß, Greek mu at µ,
// the ohm sign at Ω.
constexpr std::array<Entry, 3> Aliases = {{
    {U'\u03B2', 225}, {U'\u03BC', 230}, {U'\u2126', 234},
}};

// Glyph -> code for codes 1-255 and the aliases, sorted for a binary search.
constexpr std::array<Entry, 255 + Aliases.size()> makeReverse() {
    std::array<Entry, 255 + Aliases.size()> r{};
    std::size_t n = 0;
    for (int c = 1; c < 256; ++c) r[n++] = {Glyphs[c], static_cast<std::uint8_t>(c)};
    for (const auto& a : Aliases) r[n++] = a;
    std::sort(r.begin(), r.end());
    return r;
}

constexpr auto Reverse = makeReverse();

constexpr bool allDistinct() {
    for (std::size_t i = 1; i < Reverse.size(); ++i)
        if (Reverse[i - 1].first == Reverse[i].first) return false;
    return true;
}
static_assert(allDistinct(), "a character maps to two codes");

}  // namespace

char32_t cp437ToUnicode(std::uint8_t c) { return Glyphs[c]; }

std::optional<std::uint8_t> unicodeToCp437(char32_t u) {
    if (u == 0) return std::nullopt;
    // ASCII and the control codes stand for themselves.
    if (u <= 0x7F) return static_cast<std::uint8_t>(u);
    auto it = std::lower_bound(Reverse.begin(), Reverse.end(), u,
                               [](const Entry& e, char32_t key) { return e.first < key; });
    if (it != Reverse.end() && it->first == u) return it->second;
    return std::nullopt;
}

char32_t rightHalfGlyph(std::uint8_t c) {
    switch (c) {
        // Lines with a single arm to the right: └ ┴ ┬ ├ ─ ┼ ╟ ╨ ╥ ╙ ╓ ╫ ┌
        case 192: case 193: case 194: case 195: case 196: case 197: case 199:
        case 208: case 210: case 211: case 214: case 215: case 218:
            return U'─';
        // Lines with a double arm to the right: ╞ ╚ ╔ ╩ ╦ ╠ ═ ╬ ╧ ╤ ╘ ╒ ╪
        case 198: case 200: case 201: case 202: case 203: case 204: case 205:
        case 206: case 207: case 209: case 212: case 213: case 216:
            return U'═';
        // Shades and blocks that span the cell's width repeat themselves.
        case 176: case 177: case 178: case 219: case 220: case 223:
            return cp437ToUnicode(c);
        // ▐ fills the cell's right half, which is the whole right column.
        case 222:
            return U'█';
        // ▌ fills only the left half, so its right column stays empty.
        default:
            return U' ';
    }
}

char asciiFallback(std::uint8_t c) { return Fallback[c]; }

std::optional<char> decSpecialGraphic(std::uint8_t c) {
    if (c >= 176 && c <= 218) return DecLines[c - 176];
    for (const auto& [code, dec] : DecSymbols)
        if (code == c) return dec;
    return std::nullopt;
}

}  // namespace plat
