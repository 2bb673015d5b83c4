#include "term/charset.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "text/cp437.h"
#include "support/scoped_env.h"
#include "support/terminals.h"

namespace {

using plat::G0Set;
using plat::GlyphEncoder;

// A glyph sent to a terminal whose G0 holds ASCII.
std::string encoded(const GlyphEncoder& enc, std::uint8_t code) {
    std::string out;
    G0Set g0 = G0Set::Ascii;
    enc.append(out, plat::cp437ToUnicode(code), g0);
    return out;
}

// Every glyph in a row, the set switches as they come, and the switch back.
std::string allGlyphs(const std::string& codeset) {
    const GlyphEncoder enc(codeset, testing_support::xterm());
    G0Set g0 = G0Set::Ascii;
    std::string out;
    for (int c = 1; c < 256; ++c) enc.append(out, plat::cp437ToUnicode(static_cast<std::uint8_t>(c)), g0);
    enc.endFrame(out, g0);
    return out;
}

TEST(GlyphEncoder, EightBitCodesetsNeverGetAC1Byte) {
    // KOI8-R keeps its box drawing at 0x80-0x9F, CP1252 its ƒ at 0x83.
    for (const char* codeset : {"ISO-8859-1", "ISO-8859-15", "KOI8-R", "CP1252", "ANSI_X3.4-1968",
                                "NO-SUCH-CODESET"}) {
        for (char b : allGlyphs(codeset)) {
            const auto u = static_cast<unsigned char>(b);
            EXPECT_FALSE(u >= 0x80 && u <= 0x9F) << codeset << ": byte " << int(u);
        }
    }
    for (char b : allGlyphs("ANSI_X3.4-1968")) EXPECT_LT(static_cast<unsigned char>(b), 0x80);
}

TEST(GlyphEncoder, EachGlyphInTheCodesetThenTheTerminalsLineDrawingThenAscii) {
    struct Case {
        const char* codeset;
        std::uint8_t code;
        std::string bytes;
        std::string_view term = "xterm-256color";
    } cases[] = {
        {"ISO-8859-1", 130, "\xE9"},          // é
        {"ISO-8859-1", 171, "\xBD"},          // ½
        {"ISO-8859-1", 156, "\xA3"},          // £ from the codeset, not the DEC set
        {"ISO-8859-1", 201, "\x1b(0l"},       // ╔ drawn as ┌
        {"ISO-8859-1", 179, "\x1b(0x"},       // │
        {"ISO-8859-1", 177, "\x1b(0" "a"},    // ▒
        {"ISO-8859-1", 243, "\x1b(0y"},       // ≤
        {"ISO-8859-1", 224, "a"},             // α
        {"ISO-8859-1", 1, "o"},               // ☺
        {"ANSI_X3.4-1968", 130, "e"},
        {"ANSI_X3.4-1968", 156, "\x1b(0}"},   // £
        {"ANSI_X3.4-1968", 219, "#"},         // █
        {"ANSI_X3.4-1968", 'A', "A"},
        {"KOI8-R", 196, "\x1b(0q"},           // ─ is 0x80 in KOI8-R
        {"KOI8-R", 254, "#"},                 // ■ is the C1 byte 0x94 there
        {"CP1252", 159, "f"},                 // ƒ is 0x83 there
        {"CP1252", 130, "\xE9"},
        {"UTF-8", 201, "\xE2\x95\x94"},
        {"utf8", 130, "\xC3\xA9"},
        // Line drawing in the entry's own set and by its acsc map.
        {"ISO-8859-1", 201, "\x0el", "linux"},
        {"ISO-8859-1", 201, "\x0el", "vt100"},
        {"UTF-8", 201, "\xE2\x95\x94", "vt100"},
    };
    for (const Case& c : cases) {
        const GlyphEncoder enc(c.codeset, testing_support::terminalNamed(c.term));
        EXPECT_EQ(encoded(enc, c.code), c.bytes) << c.codeset << " code " << int(c.code) << " on " << c.term;
    }
    // Without a line-drawing set (the plain set), ASCII.
    EXPECT_EQ(encoded(GlyphEncoder("ISO-8859-1"), 201), std::string(1, plat::asciiFallback(201)));
}

TEST(GlyphEncoder, SwitchesSetsOnlyWhenTheGlyphNeedsIt) {
    const GlyphEncoder enc("ISO-8859-1", testing_support::xterm());
    G0Set g0 = G0Set::Ascii;
    std::string out;
    for (int code : {201, 205, 32, int('A'), 205, 187, int('a'), int('b'), 186})
        enc.append(out, plat::cp437ToUnicode(static_cast<std::uint8_t>(code)), g0);
    enc.endFrame(out, g0);
    // Blanks and capitals show the same in both sets; small letters do not.
    EXPECT_EQ(out, "\x1b(0lq Aqk\x1b(Bab\x1b(0x\x1b(B");
    EXPECT_EQ(g0, G0Set::Ascii);

    std::string gap;
    EXPECT_FALSE(enc.appendWithoutSwitch(gap, U'═', g0));
    EXPECT_TRUE(enc.appendWithoutSwitch(gap, U'é', g0));
    EXPECT_EQ(gap, "\xE9");
    // The state is the caller's: a copy of the encoder, on a state of its own.
    const GlyphEncoder copy = enc;
    G0Set dec = G0Set::DecGraphics;
    out.clear();
    copy.append(out, U'═', dec);
    enc.append(out, U'═', g0);
    EXPECT_EQ(out, "q\x1b(0q");
    EXPECT_EQ(dec, G0Set::DecGraphics);
    // When the terminal's set is not known, the next glyph names it.
    G0Set unknown = G0Set::Unknown;
    out.clear();
    enc.append(out, U' ', unknown);
    EXPECT_EQ(out, "\x1b(B ");
    EXPECT_EQ(unknown, G0Set::Ascii);
}

// Where the entry's acsc map names characters below 0x5F (arrows and a
// block at + , - . 0 on the Linux console, screen and tmux), the line-drawing
// set shows those otherwise too: text after a frame leaves it first.
TEST(GlyphEncoder, LeavesTheLineDrawingSetBeforeEveryCharacterTheEntryMaps) {
    struct Case {
        std::string_view term;
        char after;          // written after a horizontal line
        std::string bytes;   // both, from letters
    } cases[] = {
        {"linux", '.', "\x0eq\x0f."},
        {"linux", '-', "\x0eq\x0f-"},
        {"linux", '+', "\x0eq\x0f+"},
        {"linux", ',', "\x0eq\x0f,"},
        {"linux", '0', "\x0eq\x0f" "0"},
        {"screen", '.', "\x0eq\x0f."},
        {"tmux-256color", '-', "\x0eq\x0f-"},
        // What the map leaves alone stays in the set: no switch for it.
        {"linux", '1', "\x0eq1"},
        {"linux", 'E', "\x0eqE"},
        {"linux", ' ', "\x0eq "},
        {"xterm-256color", '.', "\x1b(0q."},
    };
    for (const Case& c : cases) {
        const GlyphEncoder enc("ANSI_X3.4-1968", testing_support::terminalNamed(c.term));
        G0Set g0 = G0Set::Ascii;
        std::string out;
        enc.append(out, U'─', g0);
        enc.append(out, static_cast<char32_t>(c.after), g0);
        EXPECT_EQ(out, c.bytes) << c.term << " '" << c.after << "'";
    }
}

TEST(GlyphEncoder, UnicodeFramesNeverSwitchSets) {
    const GlyphEncoder enc;
    EXPECT_TRUE(enc.utf8());
    G0Set g0 = G0Set::Unknown;
    std::string out;
    enc.append(out, U'╔', g0);
    enc.endFrame(out, g0);
    EXPECT_EQ(out, "\xE2\x95\x94");
    // Control codes and NUL are drawn as their screen glyphs.
    out.clear();
    for (char c : std::string_view("\x01" "A\0\x7f\x82", 5))
        enc.append(out, plat::cp437ToUnicode(static_cast<std::uint8_t>(c)), g0);
    EXPECT_EQ(out, "☺A ⌂é");
}

TEST(HighByteTable, CharactersOfAnEightBitCodeset) {
    EXPECT_FALSE(plat::highByteTable("UTF-8"));
    const auto latin1 = plat::highByteTable("ISO-8859-1");
    ASSERT_TRUE(latin1);
    EXPECT_EQ((*latin1)[0xE9 - 0x80], U'é');
    EXPECT_EQ((*latin1)[0x85 - 0x80], 0u);  // C1
    const auto koi8 = plat::highByteTable("KOI8-R");
    ASSERT_TRUE(koi8);
    EXPECT_EQ((*koi8)[0x80 - 0x80], U'─');
    EXPECT_EQ((*koi8)[0xC1 - 0x80], U'а');
    const auto unknown = plat::highByteTable("NO-SUCH-CODESET");
    ASSERT_TRUE(unknown);
    for (char32_t u : *unknown) EXPECT_EQ(u, 0u);
}

TEST(LocaleCodeset, NamedInTheEnvironmentWhenTheSystemLacksTheLocale) {
    struct Case {
        const char* lang;
        std::string codeset;
    } cases[] = {
        {"C", "ANSI_X3.4-1968"},
        {"C.UTF-8", "UTF-8"},
        {"xx_YY.UTF-8", "UTF-8"},          // not on this system
        {"xx_YY.ISO-8859-1", "ISO-8859-1"},
        {"xx_YY.utf8@euro", "utf8"},
        {"xx_YY.NO-SUCH-CODESET", "ANSI_X3.4-1968"},
        {"xx_YY", "ANSI_X3.4-1968"},
    };
    testing_support::ScopedEnv all("LC_ALL", std::nullopt), ctype("LC_CTYPE", std::nullopt);
    for (const Case& c : cases) {
        testing_support::ScopedEnv lang("LANG", c.lang);
        std::setlocale(LC_CTYPE, "C");  // as a program starts
        std::setlocale(LC_CTYPE, "");
        EXPECT_EQ(plat::localeCodeset(), c.codeset) << c.lang;
    }
    std::setlocale(LC_CTYPE, "C");
    EXPECT_EQ(plat::codesetOfName("de_DE.ISO-8859-15@euro"), "ISO-8859-15");
    EXPECT_EQ(plat::codesetOfName("POSIX"), "");
}

}  // namespace

TEST(GlyphEncoder, ReportTextIsInTheCodesetWithNothingATerminalActsOn) {
    struct Case {
        const char* codeset;
        std::string cp437;
        std::string shown;
    } cases[] = {
        {"UTF-8", "Caf\x82 \x1b]2;x\a", "Caf\xC3\xA9 ^[]2;x^G"},
        {"ISO-8859-1", "Caf\x82 \x1b]2;x\a", "Caf\xE9 ^[]2;x^G"},
        {"ANSI_X3.4-1968", "Caf\x82", std::string("Caf") + plat::asciiFallback(0x82)},
        // Line drawing and an 8-bit CSI byte: no set switch, no C1 byte.
        {"ISO-8859-1", "\xCD\x9B", std::string(1, plat::asciiFallback(0xCD)) + "\xA2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codeset);
        const std::string out = plat::GlyphEncoder(c.codeset).reportText(c.cp437);
        EXPECT_EQ(out, c.shown);
        if (std::string_view(c.codeset) != "UTF-8") {
            for (char b : out) {
                const auto u = static_cast<unsigned char>(b);
                EXPECT_FALSE(u < 0x20 || u == 0x7F || (u >= 0x80 && u <= 0x9F)) << int(u);
            }
        }
    }
}
