/*
 * Pins down what safeText turns a text into for the destinations it can be bound for. One table
 * covers five destinations without setting a locale. A second covers notes, run under a UTF-8
 * locale and then under C, with an expected text for each. The last test has no expected texts: it
 * puts pairs of bytes through the note and report-line rules and searches the results for controls
 * with firstControl and holdsC1Byte.
 */
#include "text/safe_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/test_locale.h"
#include "text/utf8.h"

namespace {

using plat::SafeFor;
using plat::safeText;

// text is a std::string so that a row can hold a NUL; such rows pass the length, since the literal
// alone would end there.
struct Case {
    SafeFor where;
    const char* what;
    std::string text;
    std::string safe;
};

TEST(SafeText, EachDestinationHasItsRule) {
    // NameOnScreen turns UTF-8 into code page 437 (C3 AF becomes 8B), while ReportLine goes the
    // other way (82 becomes C3 A9). ReportLine shows a control as ^ and the character whose code
    // differs by 0x40: 1B gives ^[ and 7F gives ^?.
    const Case cases[] = {
        {SafeFor::ErrorMessage, "NUL, which would end what()", std::string("A\0B.DTA", 7), "A\\0B.DTA"},
        {SafeFor::ErrorMessage, "everything else as it is", "a\x1b\x7f\x82\\0", "a\x1b\x7f\x82\\0"},

        {SafeFor::Screen, "control codes", std::string("NO FILES MATCH \x1b[2J\0\x7f", 21), "NO FILES MATCH ?[2J??"},
        {SafeFor::Screen, "code page 437 letters and lines", "\x82\x9B\xCD", "\x82\x9B\xCD"},

        {SafeFor::NameOnScreen, "ASCII", "TALO.DTA", "TALO.DTA"},
        {SafeFor::NameOnScreen, "a letter of the code page", "na\xC3\xAFve.DTA", "na\x8bve.DTA"},  // ï
        {SafeFor::NameOnScreen, "a character it has not", "\xE6\x97\xA5.DTA", "?.DTA"},        // 日
        {SafeFor::NameOnScreen, "control codes", "a\x1b]2;x\x07.DTA", "a?]2;x?.DTA"},
        {SafeFor::NameOnScreen, "a raw byte, not UTF-8", "caf\x82.DTA", "caf?.DTA"},

        {SafeFor::QuotedOutput, "the first line", "lp: error - no default destination\nmore\n",
         "lp: error - no default destination"},
        {SafeFor::QuotedOutput, "empty lines before it", "\n\nsecond\nthird", "second"},
        {SafeFor::QuotedOutput, "control bytes as blanks, trailing ones dropped", "a\tb\x1b[31m \r\n", "a b [31m"},
        {SafeFor::QuotedOutput, "nothing", "", ""},

        {SafeFor::ReportLine, "plain text and backslashes", "File not found: SUB\\TALO.DTA",
         "File not found: SUB\\TALO.DTA"},
        {SafeFor::ReportLine, "a title-setting sequence", "/x/\x1b]2;pwned\a", "/x/^[]2;pwned^G"},
        {SafeFor::ReportLine, "an 8-bit CSI is a cent sign in code page 437", "A\x9B" "31mB", "A\xC2\xA2" "31mB"},
        {SafeFor::ReportLine, "NUL, line ends and DEL", std::string("a\0b\r\n\x7f", 6), "a^@b^M^J^?"},
        {SafeFor::ReportLine, "letters and lines of the code page", "Caf\x82 \xCD\xB0",
         "Caf\xC3\xA9 \xE2\x95\x90\xE2\x96\x91"},
    };
    for (const Case& c : cases) EXPECT_EQ(safeText(c.text, c.where), c.safe) << c.what;
}

// A note is made for the terminal's character set, the locale's: in UTF-8 a
// character is judged whole, in an 8-bit set (here ASCII, C) each byte.
TEST(SafeText, NoteHoldsNoControlOfTheLocalesCharacterSet) {
    struct NoteCase {
        const char* what;
        std::string text, utf8, eightBit;
    };
    const NoteCase cases[] = {
        {"control codes and DEL", "/x/\x1b]2;t\a\x7f/", "/x/?]2;t?" "?/", "/x/?]2;t?" "?/"},
        {"UTF-8 and other bytes", "/home/caf\xC3\xA9/\xC2\xA0/\xE9", "/home/caf\xC3\xA9/\xC2\xA0/\xE9",
         "/home/caf\xC3\xA9/\xC2\xA0/\xE9"},
        {"a letter whose UTF-8 holds a C1 byte", "/\xC4\x81/\xC4\x9B", "/\xC4\x81/\xC4\x9B", "/\xC4?/\xC4?"},
        {"C1 controls as raw bytes", "/a\x9B" "31m/\x80\x9F", "/a?31m/??", "/a?31m/??"},
        {"C1 controls in UTF-8", "/a\xC2\x9B" "31m/\xC2\x85", "/a?31m/?", "/a\xC2?31m/\xC2?"},
        {"a cut-off or overlong character's C1 bytes", "\xE2\x82/\xE0\x82\x85/\xC0\x80",
         "\xE2?/\xE0?" "?/\xC0?", "\xE2?/\xE0?" "?/\xC0?"},
    };
    for (const bool utf8 : {true, false}) {
        const testing_support::CtypeLocale locale(utf8 ? "C.UTF-8" : "C");
        ASSERT_TRUE(locale.active());
        for (const NoteCase& c : cases)
            EXPECT_EQ(safeText(c.text, SafeFor::Note), utf8 ? c.utf8 : c.eightBit) << c.what << (utf8 ? " in UTF-8" : " in C");
    }
}

// Where text holds a C0 control, DEL or a C1 control: as a character of
// UTF-8 (U+0080-U+009F) or as a byte outside one. "" if nowhere.
std::string firstControl(const std::string& text) {
    // The loop has no step: it relies on nextUtf8 to move pos on, even past a byte that starts no
    // character.
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t at = pos;
        const auto u = plat::nextUtf8(text, pos);
        // Without the cast, a signed char holding 9B would widen to a huge value and slip past the
        // range test below.
        const char32_t c = u ? *u : static_cast<unsigned char>(text[at]);
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return "byte " + std::to_string(at);
    }
    return "";
}

// In an 8-bit set, any byte 0x80-0x9F left in a note would be a C1 control.
bool holdsC1Byte(const std::string& text) {
    return std::ranges::any_of(text, [](char c) { return static_cast<unsigned char>(c) >= 0x80 && static_cast<unsigned char>(c) <= 0x9F; });
}

// Two bytes are enough to cover lone bytes, whole two-byte characters and the cut-off starts of
// longer ones.
TEST(SafeText, NotesAndReportsHoldNoControlOfAnyBytes) {
    std::vector<std::string> texts;
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) texts.push_back({static_cast<char>(a), static_cast<char>(b)});
    }
    for (const bool utf8 : {true, false}) {
        const testing_support::CtypeLocale locale(utf8 ? "C.UTF-8" : "C");
        ASSERT_TRUE(locale.active());
        for (const std::string& text : texts) {
            const std::string note = safeText(text, SafeFor::Note);
            EXPECT_EQ(firstControl(note), "") << ::testing::PrintToString(text);
            // Only in C, because a UTF-8 note may rightly keep C4 81, a letter whose second byte
            // lies in that range.
            if (!utf8) {
                EXPECT_FALSE(holdsC1Byte(note)) << ::testing::PrintToString(text);
            }
            // A report line is UTF-8 under either locale, so characters are checked here, not
            // bytes: a double line is E2 95 90.
            EXPECT_EQ(firstControl(safeText(text, SafeFor::ReportLine)), "") << ::testing::PrintToString(text);
        }
    }
}

}  // namespace
