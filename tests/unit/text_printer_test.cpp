#include "printer/pitch_store.h"
#include "printer/epson.h"

#include <gtest/gtest.h>

#include "support/scoped_env.h"

#include <string>
#include <vector>

namespace {

using plat::interpretEpson;
using plat::PrinterPitch;

// All the bytes of a literal, NULs included.
template <std::size_t N>
std::string bytes(const char (&literal)[N]) {
    return std::string(literal, N - 1);
}

constexpr PrinterPitch Pica{10, false};
constexpr PrinterPitch Elite{12, false};

TEST(TextPrinter, TextAndLineEnds) {
    struct Case {
        std::string label, bytes, text;
    };
    const std::vector<Case> cases = {
        {"CR LF, LF and CR alone end lines", "a\r\nb\nc\rd", "a\nb\nc\nd"},
        {"CR LF LF is two lines", "a\r\n\nb", "a\n\nb"},
        {"FF starts a page", "one\r\n\ftwo", "one\n\ftwo"},
        {"code page 437 letters and boxes", "Caf\x82 cr\x8Ame \xB0\xB1\xB2 \xAB \xC9\xCD\xBB", "Café crème ░▒▓ ½ ╔═╗"},
        {"control bytes print nothing", "a\x01\x07\x08\x0b\x0e\x14\x18\x1a\x7f" "b", "ab"},
        {"a tab moves on", "a\tb", "a\tb"},
        {"NUL prints nothing", bytes("a\0b"), "ab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto out = interpretEpson(c.bytes, Pica);
        EXPECT_EQ(out.text, c.text);
        EXPECT_TRUE(out.printed);
    }
}

TEST(TextPrinter, PitchCommands) {
    struct Case {
        std::string label, bytes;
        PrinterPitch start, after;
    };
    const std::vector<Case> cases = {
        {"ESC M elite", "\x1bM", Pica, Elite},
        {"ESC P pica", "\x1bP", Elite, Pica},
        {"ESC g 15 cpi", "\x1bg", Pica, {15, false}},
        {"SI condensed", "\x0f", Elite, {12, true}},
        {"ESC SI condensed", "\x1b\x0f", Pica, {10, true}},
        {"DC2 ends condensed, keeps the pitch", "\x0f\x12", Elite, Elite},
        {"ESC @ resets to pica", "\x1bM\x0f\x1b@", Elite, Pica},
        {"last one wins", "\x1bM\x1bg\x1bM", Pica, Elite},
        {"ESC at the very end is dropped", "\x1b", Elite, Elite},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto out = interpretEpson(c.bytes, c.start);
        EXPECT_EQ(out.after, c.after);
        EXPECT_FALSE(out.printed);
        EXPECT_EQ(out.text, "");
    }
    EXPECT_EQ(PrinterPitch({12, true}).cpi(), 17);
    EXPECT_EQ(Elite.cpi(), 12);
}

TEST(TextPrinter, JobPrintsAtThePitchOfItsFirstCharacter) {
    const auto out = interpretEpson("\x1bMfirst\r\n\x1bPsecond\r\n\x1bg", Pica);
    EXPECT_EQ(out.pitch, Elite);
    EXPECT_EQ(out.after, (PrinterPitch{15, false}));
    EXPECT_EQ(out.text, "first\nsecond\n");
    EXPECT_EQ(interpretEpson("x\x1bM", Pica).pitch, Pica);
}

// Every other command is passed over whole, its parameters included, however
// they look: "[" and "]" stand around what must print.
TEST(TextPrinter, OtherCommandsAreSkippedWhole) {
    struct Case {
        std::string label, bytes;
    };
    const std::vector<Case> cases = {
        {"no parameters", "[\x1b" "E\x1b" "4\x1b" "5]"},
        {"one parameter", "[\x1b!A\x1b-1\x1bW1\x1bwM\x1b" "3P]"},
        {"two parameters", "[\x1b$MP\x1b\\ab]"},
        {"three", bytes("[\x1bXMPg\x1b:\0AB]")},
        {"ESC C n and ESC C NUL n", bytes("[\x1b" "CM\x1b" "C\0M]")},
        {"ESC ( with its length", bytes("[\x1b(U\x01\0M\x1b(-\x03\0MPg]")},
        {"bit image ESC K", bytes("[\x1bK\x03\0MPg]")},
        {"bit image ESC * three bytes a column", bytes("[\x1b*\x27\x02\0MPgMPg]")},
        {"tab stops to NUL", bytes("[\x1b" "D\x08\x10M\0]")},
        {"raster band, plain", bytes("[\x1b.\0\x0a\x0a\x02\x09\0MPgM]")},
        {"raster band, run-length", bytes("[\x1b.\x01\x0a\x0a\x01\x20\0\x01MP\xffg]")},
        {"user characters", bytes("[\x1b&\0AA\0\x01\0MPg]")},
        {"unknown letter alone", "[\x1b" "~]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto out = interpretEpson(c.bytes, Pica);
        EXPECT_EQ(out.text, "[]");
        EXPECT_EQ(out.after, Pica);
    }
    // A command cut short by the end of the job takes the rest.
    EXPECT_EQ(interpretEpson(bytes("x\x1bK\x10\0MP"), Pica).text, "x");
}

TEST(PrinterState, FileTextReadsBack) {
    for (const int base : {10, 12, 15})
        for (const bool condensed : {false, true}) {
            const PrinterPitch pitch{base, condensed};
            EXPECT_EQ(plat::parsePitch(plat::formatPitch(pitch)), pitch) << plat::formatPitch(pitch);
        }
    EXPECT_EQ(plat::formatPitch(Elite), "cpi 12\n");
    for (const std::string bad : {"", "cpi 12", "cpi 11\n", "cpi 12\ncpi 12\n", "CPI 12\n", "cpi 12 condensed \n"})
        EXPECT_FALSE(plat::parsePitch(bad)) << bad;
}

TEST(PrinterState, FileOfEachQueueUnderTheUsersStateFolder) {
    struct Case {
        std::optional<std::string> stateHome;
        std::string queue, path;
    };
    const std::vector<Case> cases = {
        {"/s", "", "/s/mnemovar/default-queue.pitch"},
        {"/s/", "office", "/s/mnemovar/queue-office.pitch"},
        {std::nullopt, "", "/h/.local/state/mnemovar/default-queue.pitch"},
        {"", "", "/h/.local/state/mnemovar/default-queue.pitch"},
        {"relative/state", "q", "/h/.local/state/mnemovar/queue-q.pitch"},
    };
    testing_support::ScopedEnv home("HOME", "/h");
    for (const auto& c : cases) {
        testing_support::ScopedEnv stateHome("XDG_STATE_HOME", c.stateHome);
        EXPECT_EQ(plat::pitchStatePath(c.queue), c.path) << c.stateHome.value_or("(unset)");
    }
}

}  // namespace
