#include "term/keydecoder.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/ci.h"
#include "support/terminals.h"
#include "term/charset.h"

namespace plat {
// Readable failures: c65 for a character, x72 for an extended key, R for refused.
void PrintTo(const KeyEvent& e, std::ostream* os) {
    if (e.kind == KeyEvent::Kind::Refused) *os << "R";
    else *os << (e.key.isChar() ? "c" : "x") << int(e.key.code);
}
}  // namespace plat

namespace {

using plat::Key;
using plat::KeyDecoder;
using plat::KeyEvent;
namespace scan = plat::scan;

KeyEvent C(std::uint8_t c) { return {KeyEvent::Kind::Key, Key::character(c)}; }
KeyEvent X(std::uint8_t s) { return {KeyEvent::Kind::Key, Key::extended(s)}; }
const KeyEvent R{KeyEvent::Kind::Refused, Key{}};
const KeyEvent Enter = C(13), Esc = C(27), Bs = C(8), Unknown = X(scan::Unknown);

struct Case {
    std::string bytes;
    std::vector<KeyEvent> events;  // after all bytes and a final flush()
};

std::string csi(const std::string& body) { return "\x1b[" + body; }

const std::vector<Case>& cases() {
    static const std::vector<Case> table = {
        // plain characters and UTF-8
        {"a", {C('a')}},
        {"Az~ ", {C('A'), C('z'), C('~'), C(' ')}},
        {"\xC3\xA9", {C(130)}},                      // é
        {"\xC3\x9F", {C(225)}},                      // ß
        {"\xE2\x94\x80", {C(196)}},                  // ─
        {"\xE2\x97\x84", {R}},                       // ◄ is code 17: not typed text
        {"\xE2\x86\x90", {R}},                       // ← would be Esc
        {"\xE2\x99\xAA", {R}},                       // ♪ would be Enter
        {"\xE2\x8C\x82", {R}},                       // ⌂ is 127
        {"\xC2\xA0", {C(255)}},                      // no-break space
        {"x\xC3\xA9y", {C('x'), C(130), C('y')}},
        // no CP437 form, or broken UTF-8: one refusal per broken piece
        {"\xE2\x82\xAC", {R}},                       // €
        {"\xF0\x9F\x98\x80", {R}},                   // emoji
        {"\xC2\x85", {R}},                           // C1 control
        {"\x80", {R}},
        {"\xFF", {R}},
        {"\xC3", {R}},                               // cut off by the end of input
        {"\xE2\x94", {R}},
        {"\xC3" "a", {R, C('a')}},
        {"\xE2\x94" "x", {R, C('x')}},
        {"\xC3\xC3\xA9", {R, C(130)}},
        {"\xC0\xAF", {R, R}},                        // overlong '/'
        {"\xE0\x80\x80", {R, R, R}},                 // overlong NUL
        {"\xED\xA0\x80", {R, R, R}},                 // surrogate
        {"\xF4\x90\x80\x80", {R, R, R, R}},          // past U+10FFFF
        {"\xC3\x1b[A", {R, X(scan::Up)}},
        // Enter, Backspace, control bytes
        {"\r", {Enter}},
        {"\n", {Enter}},
        {"\r\n", {Enter}},
        {"\r\r", {Enter, Enter}},
        {"\n\n", {Enter, Enter}},
        {"\n\r", {Enter, Enter}},
        {"\r\n\n", {Enter, Enter}},
        {"\r\r\n", {Enter, Enter}},
        {"a\r\nb\r\n", {C('a'), Enter, C('b'), Enter}},
        {"\rx\n", {Enter, C('x'), Enter}},
        {"\x7f", {Bs}},
        {"\x08", {Bs}},
        {"\x01\x09\x1a\x1f", {C(1), C(9), C(26), C(31)}},
        {std::string(1, '\0'), {R}},
        // ESC on its own or before a byte that starts no sequence
        {"\x1b", {Esc}},
        {"\x1b\x1b", {Esc, Esc}},
        {"\x1bx", {Esc, C('x')}},
        {"\x1b\r", {Esc, Enter}},
        {"\x1b\xC3\xA9", {Esc, C(130)}},
        {"\x1b\x1b[B", {Esc, X(scan::Down)}},
        // cursor and editing keys, letter forms
        {csi("A"), {X(scan::Up)}},
        {csi("B"), {X(scan::Down)}},
        {csi("C"), {X(scan::Right)}},
        {csi("D"), {X(scan::Left)}},
        {csi("H"), {X(scan::Home)}},
        {csi("F"), {X(scan::End)}},
        {"\x1bOA", {X(scan::Up)}},
        {"\x1bOB", {X(scan::Down)}},
        {"\x1bOC", {X(scan::Right)}},
        {"\x1bOD", {X(scan::Left)}},
        {"\x1bOH", {X(scan::Home)}},
        {"\x1bOF", {X(scan::End)}},
        {csi("1;5A"), {X(scan::Up)}},
        {csi("1;2H"), {X(scan::Home)}},
        {csi("1;3D"), {X(scan::Left)}},
        // tilde forms
        {csi("1~"), {X(scan::Home)}},
        {csi("2~"), {X(scan::Insert)}},
        {csi("3~"), {X(scan::Delete)}},
        {csi("4~"), {X(scan::End)}},
        {csi("5~"), {X(scan::PageUp)}},
        {csi("6~"), {X(scan::PageDown)}},
        {csi("7~"), {X(scan::Home)}},
        {csi("8~"), {X(scan::End)}},
        {csi("3;5~"), {X(scan::Delete)}},
        {csi("5;2~"), {X(scan::PageUp)}},
        // function keys
        {"\x1bOP", {X(59)}},
        {"\x1bOQ", {X(60)}},
        {"\x1bOR", {X(61)}},
        {"\x1bOS", {X(62)}},
        {csi("1;2P"), {X(59)}},
        {csi("11~"), {X(59)}},
        {csi("12~"), {X(60)}},
        {csi("13~"), {X(61)}},
        {csi("14~"), {X(62)}},
        {csi("15~"), {X(63)}},
        {csi("17~"), {X(64)}},
        {csi("18~"), {X(65)}},
        {csi("19~"), {X(66)}},
        {csi("20~"), {X(67)}},
        {csi("21~"), {X(68)}},
        {csi("23~"), {X(scan::F11)}},
        {csi("24~"), {X(scan::F12)}},
        {csi("24;5~"), {X(134)}},
        {csi("[A"), {X(59)}},                        // Linux console F1-F5
        {csi("[E"), {X(63)}},
        {csi("[Z"), {Unknown}},
        // keypad in application mode
        {"\x1bOM", {Enter}},
        {"\x1bOp\x1bOy\x1bOj\x1bOn", {C('0'), C('9'), C('*'), C('.')}},
        // unknown sequences are consumed whole
        {csi("16~"), {Unknown}},
        {csi("99999999~"), {Unknown}},
        {csi("~"), {Unknown}},
        {csi("Z"), {Unknown}},
        {csi("E"), {Unknown}},
        {csi("2A"), {Unknown}},
        {csi("1 q"), {Unknown}},
        {"\x1bOZ", {Unknown}},
        {csi("16~") + "a", {Unknown, C('a')}},
        // cut off by the end of input, or by a byte that cannot be part of it
        {"\x1b[", {Unknown}},
        {"\x1b[1", {Unknown}},
        {"\x1bO", {Unknown}},
        {"\x1b[[", {Unknown}},
        {"\x1b[1\r", {Unknown, Enter}},
        {"\x1b[\x1b[A", {Unknown, X(scan::Up)}},
        {"\x1bO\xC3\xA9", {Unknown, C(130)}},
        {"\x1b[[\x7f", {Unknown, Bs}},
        // length guard: 32 bytes decode, longer ones are dropped whole
        {csi("1;" + std::string(27, '5') + "A"), {X(scan::Up)}},
        {csi("1;" + std::string(28, '5') + "A"), {Unknown}},
        {csi(std::string(500, '1') + "~") + "x", {Unknown, C('x')}},
        {csi(std::string(40, ';')) + "\r", {Unknown, Enter}},
        {csi(std::string(40, '1')), {Unknown}},
        {csi(std::string(40, '1')) + "\x1b[B", {Unknown, X(scan::Down)}},
        // the terminal's replies are dropped whole, however long
        {"a" + csi("?64;1;2;6;9;15;16;17;18;21;22;28c") + "b", {C('a'), C('b')}},  // DA1
        {csi(">41;390;0c"), {}},                                                 // DA2
        {csi("12;40R") + "x", {C('x')}},  // a cursor position report, not F3
        {csi("1;1R"), {}},
        {csi("R"), {X(61)}},              // F3 all the same
        {csi("I") + csi("O") + "q", {C('q')}},  // focus in, out
        {csi("<0;10;5M"), {}},            // a mouse report
        {csi("?2004;2$y"), {}},           // a mode report
        {"\x1bP1$r0;1m\x1b\\z", {C('z')}},  // DECRQSS reply, ST
        {"\x1b]11;rgb:0000/0000/0000\x07z", {C('z')}},  // OSC, BEL
        {"\x1b]11;rgb:0000/0000/0000\x1b\\z", {C('z')}},
        {"\x1bP" + std::string(2000, 'x') + "\x1b\\\r", {Enter}},
        {csi("?" + std::string(300, '1') + "c") + "\r", {Enter}},
        // a reply cut off is given up without a key
        {csi("?64;1"), {}},
        {csi("12;4"), {}},
        {"\x1bP1$r0;1", {}},
        {"\x1b]11;rgb:00", {}},
        {"\x1bP1$r\x1b[A", {X(scan::Up)}},  // ESC that starts no ST begins anew
        // a letter and its combining marks make one character
        {"e\xCC\x81", {C(130)}},                  // e + U+0301 is é
        {"n\xCC\x83N\xCC\x83", {C(164), C(165)}},
        {"a\xCC\x8A\r", {C(134), Enter}},
        {"C\xCC\xA7", {C(128)}},
        {"x\xCC\x81y", {R, C('y')}},             // no x with acute: refused whole
        {"e\xCC\x81\xCC\x88z", {R, C('z')}},    // é with a diaeresis
        {"e\xCC\x88\xCC\x88\xCC\x88", {R}},
        {"\xCC\x81", {R}},                        // a mark on nothing
        {"\r\xCC\x81\xCC\x81", {Enter, R}},
        {"\xE2\x82\xAC\xCC\x81", {R}},         // € and its mark: one refusal
        {"e\xE2\x82\xAC", {C('e'), R}},
        {"e\xC3", {C('e'), R}},
        {"e\x1b[A", {C('e'), X(scan::Up)}},
    };
    return table;
}

std::vector<KeyEvent> decodeInPieces(const std::vector<std::string>& pieces) {
    KeyDecoder d;
    std::vector<KeyEvent> out;
    for (const auto& p : pieces) d.feed(p, out);
    d.flush(out);
    EXPECT_FALSE(d.pending());
    return out;
}

TEST(KeyDecoder, DecodesInOneFeed) {
    for (const auto& c : cases())
        EXPECT_EQ(decodeInPieces({c.bytes}), c.events) << ::testing::PrintToString(c.bytes);
}

TEST(KeyDecoder, DecodesTheSameSplitAtEveryByte) {
    for (const auto& c : cases()) {
        for (std::size_t at = 0; at <= c.bytes.size(); ++at)
            EXPECT_EQ(decodeInPieces({c.bytes.substr(0, at), c.bytes.substr(at)}), c.events)
                << ::testing::PrintToString(c.bytes) << " split at " << at;
    }
}

TEST(KeyDecoder, DecodesTheSameOneByteAtATime) {
    for (const auto& c : cases()) {
        std::vector<std::string> bytes;
        for (char b : c.bytes) bytes.emplace_back(1, b);
        EXPECT_EQ(decodeInPieces(bytes), c.events) << ::testing::PrintToString(c.bytes);
    }
}

TEST(KeyDecoder, PendingWhileASequenceIsIncomplete) {
    struct Step { std::string bytes; bool pending; };
    const std::vector<Step> steps = {
        {"a", true}, {"\x1b", true}, {"[", true}, {"1", true}, {";5", true}, {"A", false},
        {"\xE2", true}, {"\x94", true}, {"\x80", true}, {"\r", false}, {"\x1bO", true},
        {"P", false}, {csi("3~"), false}, {"\x1b]0;t", true}, {"\x07", false},
    };
    KeyDecoder d;
    std::vector<KeyEvent> out;
    for (const auto& s : steps) {
        d.feed(s.bytes, out);
        EXPECT_EQ(d.pending(), s.pending) << ::testing::PrintToString(s.bytes);
    }
    EXPECT_EQ(out, (std::vector<KeyEvent>{C('a'), X(scan::Up), C(196), Enter, X(59), X(scan::Delete)}));
}

TEST(KeyDecoder, FlushResolvesOnlyWhatIsPending) {
    KeyDecoder d;
    std::vector<KeyEvent> out;
    d.flush(out);
    EXPECT_TRUE(out.empty());
    d.feed("\x1b", out);
    EXPECT_TRUE(out.empty());
    d.flush(out);
    d.flush(out);
    d.feed("\x1b[A", out);
    EXPECT_EQ(out, (std::vector<KeyEvent>{Esc, X(scan::Up)}));
}

TEST(KeyDecoder, CharacterCutOffByAFlushLeavesNothingBehind) {
    KeyDecoder d;
    std::vector<KeyEvent> out;
    for (const char* piece : {"\xE2\x94", "\xC3", "\xE2"}) {
        d.feed(piece, out);
        d.flush(out);
    }
    d.feed("\xC3\xA9\xE2\x94\x80", out);
    d.flush(out);
    EXPECT_EQ(out, (std::vector<KeyEvent>{R, R, R, C(130), C(196)}));
}

TEST(KeyDecoder, LfAfterATimedOutCrIsAnotherEnter) {
    KeyDecoder d;
    std::vector<KeyEvent> out;
    d.feed("\r", out);
    d.flush(out);
    d.feed("\n", out);
    EXPECT_EQ(out, (std::vector<KeyEvent>{Enter, Enter}));
}

// On an 8-bit terminal the bytes from 0x80 up are the characters of its codeset.
TEST(KeyDecoder, KeysTypedInLatin1AreCodePage437) {
    const std::vector<Case> cases = {
        {"\xE9", {C(130)}},          // é
        {"caf\xE9\r", {C('c'), C('a'), C('f'), C(130), Enter}},
        {"\xD1\xBD", {C(165), C(171)}},  // Ñ ½
        {"\xA4", {R}},               // ¤ has no code page 437 form
        {"\x85", {R}},               // a C1 byte is no key
        {"\xC3\xA9", {R, R}},        // UTF-8 of é: Ã and ©, neither in code page 437
    };
    for (const Case& c : cases) {
        KeyDecoder d;
        d.setHighBytes(*plat::highByteTable("ISO-8859-1"));
        std::vector<KeyEvent> out;
        d.feed(c.bytes, out);
        d.flush(out);
        EXPECT_EQ(out, c.events) << ::testing::PrintToString(c.bytes);
    }
}

}  // namespace

namespace {

std::vector<KeyEvent> decodeWith(const std::vector<std::pair<std::string, Key>>& keys,
                                 const std::vector<std::string>& pieces) {
    KeyDecoder d;
    d.setKeyStrings(keys);
    std::vector<KeyEvent> out;
    for (const auto& p : pieces) d.feed(p, out);
    d.flush(out);
    EXPECT_FALSE(d.pending());
    return out;
}

}  // namespace

// Each named key of each entry tried is one key, however the reads cut it,
// and nothing of it is typed (the letter after it stays a letter).
TEST(KeyDecoder, EachEntrysKeyStringsAreOneKeyEach) {
    for (std::string_view term : testing_support::TriedTerminals) {
        const plat::vt::Terminal& t = testing_support::terminalNamed(term);
        if (!t.fromEntry()) {
            // ncurses-term's entries (putty) are a test package: CI has them.
            if (testing_support::underCi()) ADD_FAILURE() << term << ": no terminfo entry";
            continue;
        }
        ASSERT_GE(t.keys().size(), 4u) << term;
        for (const auto& [bytes, k] : t.keys()) {
            SCOPED_TRACE(std::string(term) + " " + ::testing::PrintToString(bytes));
            const std::vector<KeyEvent> want = {{KeyEvent::Kind::Key, k}, C('a')};
            EXPECT_EQ(decodeWith(t.keys(), {bytes + "a"}), want);
            for (std::size_t at = 1; at < bytes.size(); ++at)
                EXPECT_EQ(decodeWith(t.keys(), {bytes.substr(0, at), bytes.substr(at) + "a"}), want) << "cut at " << at;
        }
    }
}

TEST(KeyDecoder, AnEntrysOwnStringsComeFirstAndOnlyEscapeSequencesCount) {
    const std::vector<std::pair<std::string, Key>> keys = {
        {"\x1b[224z", Key::extended(scan::F1)},   // as a Sun keyboard's entry has it
        {"\x1b[11^", Key::extended(scan::F12)},    // an odd final byte
        {"\x1b[2$", Key::extended(scan::Insert)},  // ends on what would be an intermediate
        {"\b", Key::extended(scan::Left)},         // a BS stays Backspace
    };
    struct Row {
        std::string bytes;
        std::vector<KeyEvent> events;
    } rows[] = {
        {"\x1b[224z", {X(scan::F1)}},
        {"\x1b[11^x", {X(scan::F12), C('x')}},
        {"\x1b[2$x", {X(scan::Insert), C('x')}},
        {"\b", {Bs}},
        {"\x1b[225z", {Unknown}},
        {"\x1b[2~", {X(scan::Insert)}},
    };
    for (const Row& r : rows) {
        for (std::size_t at = 0; at <= r.bytes.size(); ++at)
            EXPECT_EQ(decodeWith(keys, {r.bytes.substr(0, at), r.bytes.substr(at)}), r.events)
                << ::testing::PrintToString(r.bytes) << " cut at " << at;
    }
}
