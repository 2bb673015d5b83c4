#include "text/encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Encoding, Utf8TextToCp437AndBack) {
    struct Case {
        std::string utf8;
        std::string cp437;
        std::size_t replaced;
    };
    const std::vector<Case> cases = {
        {"Caf\xC3\xA9", "Caf\x82", 0},                     // é
        {"ni\xC3\xB1o \xC3\x91", "ni\xA4o \xA5", 0},        // ñ Ñ
        {"\xE2\x95\x94\xE2\x95\x90", "\xC9\xCD", 0},        // ╔═
        {"plain, \"ASCII\"", "plain, \"ASCII\"", 0},
        {"\xE2\x82\xAC 5", "? 5", 1},                      // € has no PC form
        {"\xE2\x98\xBA", "?", 1},                          // ☺ stands for a control code
        {"a\x01" "b", "a\x01" "b", 0},                     // a control code stays itself
        {"\xC3", "?", 1},                                  // cut-off sequence
        {"\xFF\xFE", "??", 2},                             // bytes that start nothing
        // Runs of ASCII are read a word at a time: characters on either side of a word's edge.
        {"1234567\xC3\xA9" "89abcdefg", "1234567\x82" "89abcdefg", 0},
        {"12345678\xC3\xA9", "12345678\x82", 0},
        {"0123456789abcdef\xE2\x82\xAC" "0123456", "0123456789abcdef?0123456", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        const auto got = plat::utf8ToCp437Text(c.utf8);
        EXPECT_EQ(got.text, c.cp437);
        EXPECT_EQ(got.replaced, c.replaced);
        if (c.replaced == 0) {
            EXPECT_EQ(plat::cp437TextToUtf8(c.cp437), c.utf8);
        }
    }
}

TEST(Encoding, EveryHighCp437ByteRoundTripsThroughUtf8) {
    // Starts at 0x80 because these codes all stand for characters outside ASCII, so the UTF-8 must
    // be classed as Multibyte.
    for (int b = 0x80; b <= 0xFF; ++b) {
        const std::string one(1, static_cast<char>(b));
        const std::string utf8 = plat::cp437TextToUtf8(one);
        EXPECT_EQ(plat::utf8Form(utf8), plat::Utf8Form::Multibyte) << b;
        EXPECT_EQ(plat::utf8ToCp437Text(utf8).text, one) << b;
    }
}

TEST(Encoding, Utf8OfCp437TextComparedWithoutMakingIt) {
    struct Case {
        std::string utf8;
        std::string cp437;
        bool same;
    };
    const std::vector<Case> cases = {
        {"", "", true},
        {"Caf\xC3\xA9", "Caf\x82", true},
        {"Caf\xC3\xA9", "Caf\x82" "s", false},            // the text goes on
        {"Caf\xC3\xA9s", "Caf\x82", false},               // the bytes go on
        {"Caf\xC3", "Caf\x82", false},                    // part of the character
        {"Caf\x82", "Caf\x82", false},                    // the DOS byte is no UTF-8 of it
        {"\xE2\x84\xA6", "\xEA", false},                  // the ohm sign reads as \xEA, whose glyph is omega
        {"\xCE\xA9", "\xEA", true},
        {"?", "?", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(plat::isUtf8Of(c.utf8, c.cp437), c.same);
        EXPECT_EQ(plat::isUtf8Of(c.utf8, c.cp437), plat::cp437TextToUtf8(c.cp437) == c.utf8);
    }
}

TEST(Encoding, MultibyteUtf8IsTodaysText) {
    using plat::Utf8Form;
    const std::vector<std::pair<std::string, Utf8Form>> cases = {
        {"", Utf8Form::Ascii},
        {"TALO ASCII only\r\n", Utf8Form::Ascii},
        {"Caf\xC3\xA9\r\n", Utf8Form::Multibyte},
        {"Caf\x82\r\n", Utf8Form::Invalid},             // a DOS file: 0x82 alone is no UTF-8
        {"\xC3\xA9 then \x82", Utf8Form::Invalid},      // valid start, broken later
        {"\xED\xA0\x80", Utf8Form::Invalid},            // a surrogate
        {"\xC0\xAF", Utf8Form::Invalid},                // overlong
        // Past a word of ASCII, at a word's edge and within the next.
        {"12345678\x82", Utf8Form::Invalid},
        {"1234567\x82" "9abcdefgh", Utf8Form::Invalid},
        {"0123456789abcdef\xC3\xA9", Utf8Form::Multibyte},
        {"0123456789abcdef012345\xC3", Utf8Form::Invalid},
        {"0123456789abcdef0123456", Utf8Form::Ascii},
    };
    for (const auto& [bytes, want] : cases) EXPECT_EQ(plat::utf8Form(bytes), want) << bytes;
}

}  // namespace
