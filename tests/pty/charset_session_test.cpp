// The program on terminals of other character sets, on terminals that answer
// with replies of their own, and on terminals that cannot show its screen.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>

#include "support/mnemovar_session.h"
#include "support/terminal_controls.h"
#include "support/ci.h"
#include "support/test_locale.h"

using namespace testing_support;
using namespace std::chrono_literals;

namespace {

const std::string Title = spaced("Press space bar to continue");

bool atTitle(MnemovarSession& s) { return s.t().waitForRawMode() && s.t().waitForText(Title); }

// At the menu after a drill: saves the pairs as name.DTA and is back at the menu.
bool save(MnemovarSession& s, const std::string& name) {
    s.line("4");
    if (!s.t().waitForText("(NOTE: THE  `.DTA' EXTENSION IS AUTOMATICALLY ADDED)?")) return false;
    s.line(name);
    return s.atMenu();
}

// Types the pair, sees its question quoted as shown, replies right, leaves
// the drill and saves as name.DTA: the file's bytes, or "" at a step that
// did not come.
std::string typedAndSaved(MnemovarSession& s, const std::pair<std::string, std::string>& pair,
                          const std::string& shown, const std::string& reply, const std::string& name) {
    PtySession& t = s.t();
    const auto failed = [&t](const char* step) {
        ADD_FAILURE() << step << "\n" << t.screenText();
        return std::string();
    };
    if (!s.enterPairs({pair})) return failed("entry");
    if (!t.waitForText("\"" + shown + "\"")) return failed("the question");
    s.line(reply);
    if (!t.waitForText("GREAT....YOU GOT IT !")) return failed("the right reply");
    t.send(" ");
    s.line("E");
    if (!s.atMenu() || !save(s, name)) return failed("the save");
    return readFile(s.dir.path() / (name + ".DTA"));
}

// The first byte 0x80-0x9F the program sent (or, on an ASCII terminal, any
// byte from 0x80 up), -1 when there is none.
long firstForbiddenByte(const std::string& output, bool ascii) {
    for (std::size_t i = 0; i < output.size(); ++i) {
        const auto b = static_cast<unsigned char>(output[i]);
        if (b >= 0x80 && (ascii || b <= 0x9F)) return static_cast<long>(i);
    }
    return -1;
}

}  // namespace

TEST(CharsetSession, EightBitLocalesGetDecLinesAndTheirOwnLetters) {
    const std::string locales = builtLocale("en_US", "ISO-8859-1", "en_US.ISO-8859-1");
    if (locales.empty()) SKIP_UNLESS_CI("localedef cannot build en_US.ISO-8859-1 (Debian package: locales)");
    struct Case {
        const char* lang;
        bool ascii;
    } cases[] = {{"C", true}, {"en_US.ISO-8859-1", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang);
        PtyOptions o;
        o.eightBit = true;
        o.setEnv = {{"LANG", c.lang}, {"LOCPATH", locales}};
        MnemovarSession s("/usr/bin:/bin", false, o);
        PtySession& t = s.t();
        ASSERT_TRUE(atTitle(s)) << t.screenText();
        // The double-line frames come as DEC line drawing, each cell two columns wide.
        EXPECT_EQ(t.charAt(2, 3), U'┌');
        EXPECT_EQ(t.charAt(2, 4), U'─');
        EXPECT_EQ(t.charAt(2, 75), U'┐');
        EXPECT_EQ(t.charAt(3, 3), U'│');
        EXPECT_EQ(t.charAt(21, 3), U'└');
        EXPECT_EQ(t.charAt(21, 75), U'┘');
        EXPECT_NE(t.rowText(11).find(spaced("MNEMOVAR")), std::string::npos) << t.screenText();
        t.send(" ");
        ASSERT_TRUE(t.waitFor([&] { return s.menuShown(); })) << t.screenText();
        EXPECT_EQ(t.charAt(23, 80), U'┘');
        EXPECT_NE(t.output().find("\x1b(0"), std::string::npos);

        if (c.ascii) {
            // Nothing from 0x80 up is a character here: refused with a beep.
            const int bells = t.bellCount();
            t.send("\xE9");
            EXPECT_TRUE(t.waitFor([&] { return t.bellCount() == bells + 1; }));
        } else {
            // Latin-1 keys are the code page 437 letters, and are shown as Latin-1.
            EXPECT_EQ(typedAndSaved(s, {"Caf\xE9?", "cr\xE8me"}, "Caf\xC3\xA9?", "CR\xE8ME", "latin"),
                      "Caf\x82?\r\ncr\x8Ame\r\n");
        }
        EXPECT_EQ(firstForbiddenByte(t.output(), c.ascii), -1);
    }
}

// On the Linux console, screen and tmux the line-drawing set (SO) shows
// arrows and a block at + , - . 0 as well: outside UTF-8, no text of the
// title or the menu is sent while the set is in force, only line drawing.
TEST(CharsetSession, TextAfterAFrameIsSentInLetters) {
    for (const char* term : {"linux", "screen", "tmux-256color"}) {
        SCOPED_TRACE(term);
        PtyOptions o;
        o.setEnv = {{"LANG", "C"}, {"TERM", term}};
        MnemovarSession s("/usr/bin:/bin", false, o);
        PtySession& t = s.t();
        ASSERT_TRUE(atTitle(s)) << t.screenText();
        t.send(" ");
        ASSERT_TRUE(t.waitFor([&] { return s.menuShown(); })) << t.screenText();
        const std::string& out = t.output();
        ASSERT_NE(out.find('\x0e'), std::string::npos) << "no line drawing";
        bool lines = false;
        std::string inLines;
        for (std::size_t i = 0; i < out.size();) {
            const std::size_t n = controlLength(std::string_view(out).substr(i));
            if (n == std::string_view::npos) break;
            if (n > 0) {
                if (out[i] == '\x0e') lines = true;
                if (out[i] == '\x0f') lines = false;
                i += n;
                continue;
            }
            if (lines && std::string_view("+,-.0").find(out[i]) != std::string_view::npos) inLines += out[i];
            ++i;
        }
        EXPECT_EQ(inLines, "") << "sent in the line-drawing set";
    }
}

TEST(CharsetSession, TerminalRepliesAtTheTitleLeaveItShown) {
    MnemovarSession s;
    PtySession& t = s.t();
    ASSERT_TRUE(atTitle(s)) << t.screenText();
    const std::string csi = "\x1b[";
    // Each as one write, then split across writes that come close together.
    const std::vector<std::vector<std::string>> replies = {
        {csi + "?64;1;2;6;9;15;16;17;18;21;22;28c"},  // primary device attributes
        {csi + ">41;390;0c"},                         // secondary device attributes
        {csi + "24;80R"},                             // cursor position report
        {"\x1bP1$r0m\x1b\\"},                         // DECRQSS reply
        {"\x1b]11;rgb:0000/0000/0000\x07"},           // OSC colour reply
        {csi + "I", csi + "O"},                       // focus in and out
        {csi + "?64;1;2", ";6;9c"},
        {"\x1b", "[24;8", "0R"},
        {"\x1bP1$r", "0m\x1b", "\\"},
        {csi + "?64;1"},                              // never completed
    };
    for (const auto& pieces : replies) {
        SCOPED_TRACE(::testing::PrintToString(pieces));
        for (const std::string& p : pieces) {
            t.send(p);
            t.pump(5ms);
        }
        t.pump(200ms);  // past the escape wait
        ASSERT_TRUE(t.waitForText(Title, 100ms)) << t.screenText();
        ASSERT_FALSE(s.menuShown());
    }
    t.send("x");
    EXPECT_TRUE(t.waitFor([&] { return s.menuShown(); })) << t.screenText();
}

TEST(CharsetSession, DecomposedAccentsAreStoredAsOneCharacter) {
    MnemovarSession s;
    ASSERT_TRUE(s.atMenu());
    // e + U+0301 is é (130), e + U+0300 is è (138).
    EXPECT_EQ(typedAndSaved(s, {"Cafe\xCC\x81?", "cre\xCC\x80me"}, "Caf\xC3\xA9?", "CR\xC3\xA8ME", "accents"),
              "Caf\x82?\r\ncr\x8Ame\r\n");
}

