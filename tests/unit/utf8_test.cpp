/*
 * Checks the UTF-8 encoder, the whole-string reader, the byte-fed decoder and the ASCII run
 * counter against byte sequences written out by hand. The cases sit at the edges where the encoded
 * length changes or a form becomes illegal. A last pass sends each encodable character through the
 * encoder and back through the reader, so the two must agree with each other as well as with the
 * tables.
 */
#include "text/utf8.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using plat::Utf8Decoder;
using Step = Utf8Decoder::Step;

TEST(Utf8, AppendAtEachLengthBoundary) {
    struct Case { char32_t u; std::string utf8; };
    const std::vector<Case> cases = {
        {0x00, std::string(1, '\0')}, {0x41, "A"}, {0x7F, "\x7f"},
        {0x80, "\xC2\x80"}, {0xE9, "\xC3\xA9"}, {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"}, {0x2500, "\xE2\x94\x80"}, {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"}, {0x10FFFF, "\xF4\x8F\xBF\xBF"},
        {0xD800, "\xEF\xBF\xBD"}, {0xDFFF, "\xEF\xBF\xBD"}, {0x110000, "\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        // The leading x shows that the encoding is added after what the string already holds.
        // Surrogates and values past U+10FFFF come out as EF BF BD, which is U+FFFD.
        std::string out = "x";
        plat::appendUtf8(out, c.u);
        EXPECT_EQ(out, "x" + c.utf8) << "U+" << std::hex << std::uint32_t(c.u);
    }
}

// What nextUtf8 reads from the start of the bytes to their end: a character,
// or nullopt for one byte that starts none.
std::vector<std::optional<char32_t>> readAll(std::string_view bytes) {
    std::vector<std::optional<char32_t>> read;
    // Ends only because nextUtf8 moves pos on at each call, by one byte when it gives nullopt. So
    // E2 94, cut off by the end, reads as two nullopts, not one.
    for (std::size_t pos = 0; pos < bytes.size();) read.push_back(plat::nextUtf8(bytes, pos));
    return read;
}

TEST(Utf8, ReadsOnlyShortestFormsOfCharacters) {
    const auto no = std::nullopt;
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::optional<char32_t>> read;
    } cases[] = {
        {"ASCII and NUL", std::string("a\0", 2), {U'a', U'\0'}},
        {"the first and last of each length", "\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
         {0x80, 0x7FF, 0x800, 0xFFFF, 0x10000, 0x10FFFF}},
        {"overlong forms", "\xC0\xAF\xC1\xBF\xE0\x9F\xBF\xF0\x8F\xBF\xBF",
         {no, no, no, no, no, no, no, no, no, no, no}},
        {"surrogates", "\xED\xA0\x80\xED\xBF\xBF", {no, no, no, no, no, no}},
        {"the last before them, and the first after", "\xED\x9F\xBF\xEE\x80\x80", {0xD7FF, 0xE000}},
        {"past U+10FFFF", "\xF4\x90\x80\x80\xF5\x80", {no, no, no, no, no, no}},
        {"bytes that start nothing", "\x80\xBF\xF8\xFF", {no, no, no, no}},
        {"cut off by the end", "\xE2\x94", {no, no}},
        {"cut off by a byte that starts anew", "\xC3" "a\xE2\x82\xE2\x82\xAC", {no, U'a', no, no, 0x20AC}},
    };
    for (const auto& c : cases) EXPECT_EQ(readAll(c.bytes), c.read) << c.what;
}

// E0, ED and F4 narrow the range of the second byte, so a bad pair is known at that byte: E0 9F
// would be overlong, ED A0 a surrogate, F4 90 past U+10FFFF.
TEST(Utf8, DecoderFedByteByByte) {
    struct Case {
        std::string bytes;
        std::vector<Step> steps;
    } cases[] = {
        {"A", {Step::Character}},
        {"\xE2\x94\x80", {Step::More, Step::More, Step::Character}},
        {"\xC3" "a", {Step::More, Step::CutOff}},  // 'a' is not taken
        {"\xE0\x9F", {Step::More, Step::CutOff}},
        {"\xED\xA0", {Step::More, Step::CutOff}},
        {"\xF4\x90", {Step::More, Step::CutOff}},
        {"\x80", {Step::Invalid}},
        {"\xC1", {Step::Invalid}},
        {"\xF5", {Step::Invalid}},
    };
    for (const auto& c : cases) {
        Utf8Decoder d;
        std::vector<Step> steps;
        for (char b : c.bytes) steps.push_back(d.feed(static_cast<std::uint8_t>(b)));
        EXPECT_EQ(steps, c.steps) << ::testing::PrintToString(c.bytes);
        EXPECT_FALSE(d.pending());
    }
    // A character given up halfway leaves nothing behind.
    Utf8Decoder d;
    EXPECT_EQ(d.feed(0xE2), Step::More);
    EXPECT_TRUE(d.pending());
    d.reset();
    // Straight after E2 this byte would be a cut-off; after the reset it starts a character, and
    // C3 A9 gives 3 * 64 + 41 = 0xE9.
    EXPECT_EQ(d.feed(0xC3), Step::More);
    EXPECT_EQ(d.feed(0xA9), Step::Character);
    EXPECT_EQ(d.character(), U'é');
}

TEST(Utf8, AsciiRunStopsAtTheFirstHighByteWhereverItFalls) {
    const std::string ascii = "0123456789abcdefghij";
    for (std::size_t start = 0; start < 9; ++start) {
        EXPECT_EQ(plat::asciiRun(ascii, start), ascii.size() - start) << start;
        for (std::size_t high = start; high < ascii.size(); ++high) {
            std::string s = ascii;
            s[high] = '\x80';
            // The count runs from start, not from the front of the string: start 3 with the high
            // byte at 10 gives 7.
            EXPECT_EQ(plat::asciiRun(s, start), high - start) << start << " " << high;
        }
    }
    EXPECT_EQ(plat::asciiRun("", 0), 0u);
    EXPECT_EQ(plat::asciiRun("ab", 2), 0u);
}

TEST(Utf8, EveryCharacterReadsBackAsItself) {
    for (char32_t u = 0; u <= 0x10FFFF; ++u) {
        // Jumps over the surrogates, which are encoded as U+FFFD and so could not read back as
        // themselves.
        if (u == 0xD800) u = 0xE000;
        std::string bytes;
        plat::appendUtf8(bytes, u);
        std::size_t pos = 0;
        const auto back = plat::nextUtf8(bytes, pos);
        ASSERT_EQ(back, std::optional<char32_t>(u)) << "U+" << std::hex << std::uint32_t(u);
        ASSERT_EQ(pos, bytes.size()) << "U+" << std::hex << std::uint32_t(u);
    }
}

}  // namespace
