/*
 * Checks the CP437 tables in both directions: printable codes against the system's iconv, the rest
 * against lists written out here. The fixture opens two converters for each of its tests, UTF-32
 * for comparing single codes and UTF-8 for a whole text. Control codes are kept out of the iconv
 * comparison and have their screen glyphs listed instead.
 */
#include "text/cp437.h"
#include "text/encoding.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using plat::cp437ToUnicode;
using plat::unicodeToCp437;

// The system's own IBM437 converter, as a reference nobody here wrote.
class Iconv437 : public ::testing::Test {
protected:
    void SetUp() override {
        toUtf32_ = iconv_open("UTF-32LE", "IBM437");
        toUtf8_ = iconv_open("UTF-8", "IBM437");
        // A failed assertion here skips the test body but not TearDown, which is why the handles
        // start at -1 and are checked before closing.
        ASSERT_NE(toUtf32_, reinterpret_cast<iconv_t>(-1)) << "no IBM437 in iconv";
        ASSERT_NE(toUtf8_, reinterpret_cast<iconv_t>(-1)) << "no IBM437 in iconv";
    }
    void TearDown() override {
        if (toUtf32_ != reinterpret_cast<iconv_t>(-1)) iconv_close(toUtf32_);
        if (toUtf8_ != reinterpret_cast<iconv_t>(-1)) iconv_close(toUtf8_);
    }

    static std::string convert(iconv_t cd, std::string in) {
        // Eight bytes for each input byte is ample: a code takes four in UTF-32 and at most three
        // in UTF-8.
        std::string out(in.size() * 8, '\0');
        char* src = in.data();
        char* dst = out.data();
        std::size_t srcLeft = in.size(), dstLeft = out.size();
        const std::size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        EXPECT_NE(rc, static_cast<std::size_t>(-1)) << std::strerror(errno);
        // dstLeft is the room iconv did not use, so this cuts the padding off.
        out.resize(out.size() - dstLeft);
        return out;
    }

    char32_t glyph(std::uint8_t c) {
        const std::string u = convert(toUtf32_, std::string(1, static_cast<char>(c)));
        EXPECT_EQ(u.size(), 4u);
        char32_t v = 0;
        // The bytes come lowest first, so they are read from the end: 201 (╔, U+2554) arrives as
        // 54 25 00 00.
        for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(u[i]);
        return v;
    }

    iconv_t toUtf32_ = reinterpret_cast<iconv_t>(-1);
    iconv_t toUtf8_ = reinterpret_cast<iconv_t>(-1);
};

std::vector<std::uint8_t> printableCodes() {
    std::vector<std::uint8_t> codes;
    // 127 is left out, as its glyph ⌂ is checked with the control codes; 223 codes remain.
    for (int c = 32; c < 256; ++c)
        if (c != 127) codes.push_back(static_cast<std::uint8_t>(c));
    return codes;
}

TEST_F(Iconv437, PrintableCodesMatchTheSystemTable) {
    for (std::uint8_t c : printableCodes())
        EXPECT_EQ(cp437ToUnicode(c), glyph(c)) << "code " << int(c);
}

TEST_F(Iconv437, Utf8OfPrintableCodesMatchesTheSystemConverter) {
    std::string all;
    for (std::uint8_t c : printableCodes()) all.push_back(static_cast<char>(c));
    EXPECT_EQ(plat::cp437TextToUtf8(all), convert(toUtf8_, all));
}

TEST(Cp437, ControlCodesShowTheirScreenGlyphs) {
    const std::u32string_view glyphs = U"☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼";
    // Must stop the test on failure, as the loop indexes the list by code minus one, up to 30.
    ASSERT_EQ(glyphs.size(), 31u);
    for (int c = 1; c < 32; ++c) EXPECT_EQ(cp437ToUnicode(c), glyphs[c - 1]) << "code " << c;
    EXPECT_EQ(cp437ToUnicode(127), U'⌂');
    EXPECT_EQ(cp437ToUnicode(0), U' ');
}

TEST(AsciiFallback, EveryCodeHasAPrintableCharacter) {
    for (int c = 0; c < 256; ++c) {
        const char f = plat::asciiFallback(static_cast<std::uint8_t>(c));
        EXPECT_TRUE(f >= 32 && f < 127) << c;
        // Printable ASCII has to stay itself, not just become something printable.
        if (c >= 32 && c < 127) {
            EXPECT_EQ(f, c);
        }
    }
}

TEST(Cp437, EveryCodeRoundTrips) {
    // Starts at 1 because code 0 shows as a blank, and a blank leads back to 32.
    for (int c = 1; c < 256; ++c) {
        const auto back = unicodeToCp437(cp437ToUnicode(static_cast<std::uint8_t>(c)));
        ASSERT_TRUE(back.has_value()) << "code " << c;
        EXPECT_EQ(*back, c);
    }
}

TEST(Cp437, CharactersToCodes) {
    struct Case { char32_t u; std::optional<std::uint8_t> code; };
    // Tab, CR and ESC keep their own codes, but NUL has none. Nor do characters outside the set,
    // surrogates and values past U+10FFFF, which must give nullopt and not some nearby code.
    const std::vector<Case> cases = {
        {U'é', 130}, {U'◄', 17}, {U' ', 32}, {U'A', 65}, {U'~', 126},
        {U'⌂', 127}, {U'\u00A0', 255}, {U'ß', 225}, {U'┘', 217}, {U'■', 254},
        {U'\u03B2', 225}, {U'\u03BC', 230}, {U'\u2126', 234},  // look-alikes of ß µ Ω
        {U'\t', 9}, {U'\r', 13}, {U'\x1b', 27}, {U'\x7f', 127},  // controls are themselves
        {U'\0', std::nullopt}, {U'€', std::nullopt}, {U'\u0080', std::nullopt},
        {U'\u00C0', std::nullopt}, {U'\uFFFD', std::nullopt}, {U'\U0001F600', std::nullopt},
        {0xD800, std::nullopt}, {0x110000, std::nullopt}, {0xFFFFFFFF, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(unicodeToCp437(c.u), c.code) << "U+" << std::hex << std::uint32_t(c.u);
}

TEST(Cp437, RightHalfOfDoubleWidthCells) {
    struct Case { std::uint8_t c; char32_t right; };
    // The right half carries on whatever touches the right edge: 201 (╔) goes on as ═, while 187
    // (╗) leaves a blank. Of the half blocks, 221 fills only the left cell and 222 widens to a
    // full block.
    const std::vector<Case> cases = {
        // single arm to the right
        {196, U'─'}, {192, U'─'}, {193, U'─'}, {194, U'─'}, {195, U'─'}, {197, U'─'},
        {218, U'─'}, {199, U'─'}, {208, U'─'}, {210, U'─'}, {211, U'─'}, {214, U'─'},
        {215, U'─'},
        // double arm to the right
        {205, U'═'}, {200, U'═'}, {201, U'═'}, {202, U'═'}, {203, U'═'}, {204, U'═'},
        {206, U'═'}, {198, U'═'}, {207, U'═'}, {209, U'═'}, {212, U'═'}, {213, U'═'},
        {216, U'═'},
        // no arm to the right: │ ┤ ╡ ╢ ╖ ╕ ╣ ║ ╗ ╝ ╜ ╛ ┐ ┘
        {179, U' '}, {180, U' '}, {181, U' '}, {182, U' '}, {183, U' '}, {184, U' '},
        {185, U' '}, {186, U' '}, {187, U' '}, {188, U' '}, {189, U' '}, {190, U' '},
        {191, U' '}, {217, U' '},
        // shades and blocks
        {176, U'░'}, {177, U'▒'}, {178, U'▓'}, {219, U'█'}, {220, U'▄'}, {223, U'▀'},
        {221, U' '}, {222, U'█'},
    };
    // Marks the codes in the table, so that the loop below can hold all others, such as 65 (A), to
    // a blank.
    std::vector<bool> listed(256, false);
    for (const auto& c : cases) {
        EXPECT_EQ(plat::rightHalfGlyph(c.c), c.right) << "code " << int(c.c);
        listed[c.c] = true;
    }
    for (int c = 0; c < 256; ++c) {
        if (!listed[c]) {
            EXPECT_EQ(plat::rightHalfGlyph(c), U' ') << "code " << c;
        }
    }
}

}  // namespace
