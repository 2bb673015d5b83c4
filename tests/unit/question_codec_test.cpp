/*
 * Checks a question file's way from bytes to pairs and back. Byte strings go into a decoder in
 * pieces of a chosen size, and the resulting pairs are flattened to a list of lines and compared,
 * or the error raised is compared by number and full message. The encoder tests go the other way:
 * lines in code page 437, some with the bytes they were read from, become a file that is decoded
 * again. The last test holds the line-by-line encoder to the bytes of a full save, so that full
 * save is its yardstick.
 */
#include "drill/question_codec.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "runtime/errors.h"
#include "runtime/files.h"  // the chunk a file is read in

namespace {

using drill::DecodedFile;
using drill::FileText;
using drill::Pair;
using drill::QuestionDecoder;

// As a piece size this makes one feed of everything: substr clips the count to the end, and adding
// it to 0 takes the loop in decode past the last byte.
constexpr std::size_t Whole = std::string::npos;
constexpr std::size_t MaxLine = QuestionDecoder::MaxLine;

// The bytes fed in pieces of `piece` bytes, as long as the decoder wants them.
DecodedFile decode(std::string_view bytes, std::size_t piece = Whole, std::size_t capacity = 999) {
    QuestionDecoder decoder("Q.DTA", capacity);
    // Empty input never enters the loop, so finish is then called on a decoder that was fed
    // nothing. A false from feed ends the feeding early, which is how a full decoder or a Ctrl-Z
    // leaves later bytes unread.
    for (std::size_t at = 0; at < bytes.size(); at += piece)
        if (!decoder.feed(bytes.substr(at, piece))) break;
    return decoder.finish();
}

// The error a decode raises: its number and message; number 0 when none.
struct Failure {
    int number = 0;
    std::string message;
};
// Runs decode with its default capacity of 999 pairs and drops the file it returns, so a result of
// 0 says only that nothing was raised, not that the lines were right. Exceptions other than
// RuntimeError pass through and fail the test.
Failure failure(std::string_view bytes, std::size_t piece = Whole) {
    try {
        decode(bytes, piece);
    } catch (const rt::RuntimeError& e) {
        return {e.number(), e.what()};
    }
    return {};
}

// Question and answer alternate, so pair k sits at 2k and 2k + 1, and the result has an even
// number of lines whatever the pairs hold.
std::vector<std::string> linesOf(const std::vector<Pair>& pairs) {
    std::vector<std::string> lines;
    for (const Pair& p : pairs) {
        lines.push_back(p.question);
        lines.push_back(p.answer);
    }
    return lines;
}

TEST(QuestionDecoder, ReadsLinesAsDosLeftThem) {
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> lines;
    };
    // A literal is split after an escape such as \x1a when a hex digit follows, since "\x1aB"
    // would be read as one longer escape. The NUL case gives its lengths, 5 and 3, because a
    // string built from a plain char pointer would end at the NUL.
    const std::vector<Case> cases = {
        {"CR LF", "A\r\nB\r\n", {"A", "B"}},
        {"LF alone", "A\nB\n", {"A", "B"}},
        {"mixed line ends", "A\r\nB\nC\r\n", {"A", "B", "C"}},
        {"lone CR kept", "A\rB\r\nC\r\n", {"A\rB", "C"}},
        {"CR before CR LF kept", "A\r\r\n", {"A\r"}},
        {"CR at end without LF kept", "A\r\nB\r", {"A", "B\r"}},
        {"no final line end", "A\r\nB", {"A", "B"}},
        {"Ctrl-Z after the last line end", "A\r\nB\r\n\x1a", {"A", "B"}},
        {"nothing after Ctrl-Z is data", "A\r\n\x1a" "B\r\n", {"A"}},
        {"Ctrl-Z inside a line", "A\r\nB\x1a" "C\r\n", {"A", "B"}},
        {"Ctrl-Z first", "\x1a\r\nA\r\n", {}},
        {"empty file", "", {}},
        {"one empty line", "\r\n", {""}},
        {"empty lines", "\r\n\r\nA\r\n\r\n", {"", "", "A", ""}},
        {"bytes 128-255 kept", "\x80\xb0\xcd\xe1\xff\r\n", {"\x80\xb0\xcd\xe1\xff"}},
        {"blanks, commas and quotes kept", "  a, \"b\"  \r\n", {"  a, \"b\"  "}},
        {"NUL byte kept", std::string("A\0B\r\n", 5), {std::string("A\0B", 3)}},
    };
    // Each file alone and after one more line: of the two, the one with an even
    // number of lines gives them as pairs, the other ends past its last line.
    for (const Case& c : cases) {
        for (const bool extraLine : {false, true}) {
            std::string bytes = c.bytes;
            std::vector<std::string> lines = c.lines;
            if (extraLine) {
                bytes.insert(0, "P\r\n");
                lines.insert(lines.begin(), "P");
            }
            // Single bytes put a seam between every CR and its LF, so the decoder has to remember
            // a CR from one feed to the next before it knows whether it is data.
            for (const std::size_t piece : {Whole, std::size_t{1}}) {
                SCOPED_TRACE(std::string(c.what) + (extraLine ? ", after a line" : "") +
                             (piece == 1 ? ", a byte at a time" : ""));
                if (!lines.empty() && lines.size() % 2 == 0) {
                    const DecodedFile file = decode(bytes, piece);
                    EXPECT_EQ(linesOf(file.pairs), lines);
                    EXPECT_FALSE(file.moreFollowed);
                    EXPECT_EQ(file.text, FileText::Cp437);
                } else {
                    const Failure f = failure(bytes, piece);
                    EXPECT_EQ(f.number, rt::err::InputPastEnd);
                    EXPECT_EQ(f.message, "Input past end of Q.DTA (line " + std::to_string(lines.size() + 1) + ")");
                }
            }
        }
    }
}

TEST(QuestionDecoder, LinesUpToTheLongestAStringHolds) {
    const std::string longest(MaxLine, 'L');
    struct Case {
        const char* what;
        std::string bytes;
        int tooLongLine;  // 0: read whole
    };
    // The limit counts the data of a line without its line end, and a CR is data unless an LF
    // follows it. So MaxLine bytes with CR LF pass, while the same bytes with a CR at the end of
    // the file are one too many. The CR inside a line counts the same way: MaxLine - 1 bytes, the
    // CR and one L make MaxLine + 1.
    const std::vector<Case> cases = {
        {"the longest line", "Q\r\n" + longest + "\r\n", 0},
        {"the longest line with LF alone", "Q\n" + longest + "\n", 0},
        {"the longest line as the last, with no line end", "Q\r\n" + longest, 0},
        {"the longest line before the CR of its line end", longest + "\r\nA\r\n", 0},
        {"one byte longer", "Q\r\n" + longest + "L\r\n", 2},
        {"one byte longer with LF alone", "Q\n" + longest + "L\n", 2},
        {"one byte longer as the last line", "Q\r\n" + longest + "L", 2},
        {"a lone CR at the end is data", "Q\r\n" + longest + "\r", 2},
        {"a lone CR inside is data", longest.substr(1) + "\rL\r\nA\r\n", 1},
        {"a line far too long, no line end", "Q\r\nA\r\n" + std::string(3 * MaxLine, 'L'), 3},
        {"the lines before it are read", "Q\r\n" + longest + "\r\nQ2\r\n" + longest + "L\r\nA2\r\n", 4},
    };
    for (const Case& c : cases) {
        // The outcome and the line number must not depend on where the pieces are cut, whether the
        // limit is crossed within one feed or many feeds after the line began.
        for (const std::size_t piece : {Whole, rt::InputFile::ChunkSize, std::size_t{4096}, std::size_t{1}}) {
            SCOPED_TRACE(std::string(c.what) + ", pieces of " + std::to_string(piece));
            const Failure f = failure(c.bytes, piece);
            if (c.tooLongLine == 0) {
                EXPECT_EQ(f.number, 0) << f.message;
                continue;
            }
            EXPECT_EQ(f.number, rt::err::StringTooLong);
            EXPECT_EQ(f.message, "String too long in Q.DTA (line " + std::to_string(c.tooLongLine) + ")");
        }
    }
}

TEST(QuestionDecoder, LinesSplitAcrossReadsComeBackWhole) {
    // Read a chunk at a time: the second line, as long as a line may be, has its CR as the
    // last byte of the first chunk and its LF as the first of the next; later lines cross
    // further seams anywhere.
    std::vector<std::string> lines = {std::string(32766, 'a'), std::string(MaxLine, 'b')};
    // Lengths run 0, 977, 1954 and so on, wrapping at 5000: i = 6 gives 5862 % 5000 = 862. The 60
    // lines and the two before them make 31 whole pairs; an odd number would end in an error
    // instead.
    for (int i = 0; i < 60; ++i) lines.emplace_back(static_cast<std::size_t>(i * 977 % 5000), static_cast<char>('c' + i % 20));
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\r\n";
    // Should MaxLine or ChunkSize change, the seam would no longer fall between CR and LF and the
    // comparison below could pass without testing it, so the test stops here.
    ASSERT_EQ(bytes.substr(rt::InputFile::ChunkSize - 1, 2), "\r\n");
    EXPECT_EQ(linesOf(decode(bytes, rt::InputFile::ChunkSize).pairs), lines);
}

TEST(QuestionDecoder, StopsOnceThePairsAreFull) {
    struct Case {
        const char* what;
        std::string after;  // the bytes after two pairs
        bool moreFollowed;
    };
    // With both pairs full, one more byte decides: Ctrl-Z means the data ended, anything else
    // means more followed. The rest is not parsed, which is why a line over the limit or a
    // question without an answer raises nothing here.
    const std::vector<Case> cases = {
        {"nothing", "", false},
        {"a Ctrl-Z", "\x1a" "c\r\n", false},
        {"a question", "c\r\n", true},
        {"an empty line", "\r\n", true},
        {"a question without its answer", "c", true},
        {"a line too long, never read", std::string(2 * MaxLine, 'L'), true},
    };
    const std::string two = "a1\r\nb1\r\na2\r\nb2\r\n";
    for (const Case& c : cases) {
        for (const std::size_t piece : {Whole, std::size_t{1}}) {
            SCOPED_TRACE(std::string(c.what) + (piece == 1 ? ", a byte at a time" : ""));
            const DecodedFile file = decode(two + c.after, piece, 2);
            EXPECT_EQ(linesOf(file.pairs), (std::vector<std::string>{"a1", "b1", "a2", "b2"}));
            EXPECT_EQ(file.moreFollowed, c.moreFollowed);
        }
    }

    // Neither a full decoder nor one past a Ctrl-Z takes another byte.
    for (const std::string& bytes : {two + "c", std::string("a\r\nb\r\n\x1a")}) {
        SCOPED_TRACE(bytes);
        QuestionDecoder decoder("Q.DTA", 2);
        std::size_t fed = 0;
        while (fed < bytes.size() && decoder.feed(bytes.substr(fed, 1))) ++fed;
        // Only the last byte is refused. The LF that completes the second pair is still accepted,
        // because the decoder has yet to learn whether anything follows: of the 17 bytes of the
        // first input, 16 are taken.
        EXPECT_EQ(fed, bytes.size() - 1);
        EXPECT_FALSE(decoder.feed("more\r\n"));
    }
}

TEST(QuestionDecoder, TodaysTextIsUtf8AndOtherTextCodePage437) {
    struct Case {
        const char* what;
        std::string bytes;
        std::size_t capacity;
        FileText text;
        std::vector<std::string> lines;  // code page 437
        // Counts characters turned into "?", not bytes: the three-byte euro sign counts once, and
        // a "?" that the file itself held is not counted.
        std::size_t replaced;
    };
    // One choice holds for the whole file. A single broken byte or unlikely character in a later
    // line turns the earlier ones back to code page 437 as well, so the C3 A9 of "Café" stays two
    // bytes instead of becoming 82. A byte-order mark outweighs unlikely characters but not broken
    // UTF-8; in that case its three bytes remain as text of the first line.
    const std::vector<Case> cases = {
        {"UTF-8", "Caf\xC3\xA9?\r\nNi\xC3\xB1o\r\n", 999, FileText::Utf8, {"Caf\x82?", "Ni\xA4o"}, 0},
        {"a byte-order mark", "\xEF\xBB\xBF" "Caf\xC3\xA9\r\nA\r\n", 999, FileText::Utf8WithBom, {"Caf\x82", "A"}, 0},
        {"a byte-order mark on ASCII", "\xEF\xBB\xBFplain\r\nA\r\n", 999, FileText::Utf8WithBom, {"plain", "A"}, 0},
        {"a mark later is a character with no PC form", "A\r\n\xEF\xBB\xBF" "B\r\n", 999, FileText::Utf8, {"A", "?B"}, 1},
        {"characters with no PC form", "5 \xE2\x82\xAC and 3 \xE2\x82\xAC\r\n\xE6\x97\xA5\r\n", 999, FileText::Utf8,
         {"5 ? and 3 ?", "?"}, 3},
        {"DOS text", "Caf\x82 cr\x8A" "me\r\n\xB0\xDB\r\n", 999, FileText::Cp437, {"Caf\x82 cr\x8A" "me", "\xB0\xDB"}, 0},
        {"ASCII", "plain\r\nA\r\n", 999, FileText::Cp437, {"plain", "A"}, 0},
        {"UTF-8 broken later", "Caf\xC3\xA9\r\nthen \x82\r\n", 999, FileText::Cp437, {"Caf\xC3\xA9", "then \x82"}, 0},
        {"a mark on broken UTF-8 is kept", "\xEF\xBB\xBFx\r\n\x82\r\n", 999, FileText::Cp437, {"\xEF\xBB\xBFx", "\x82"}, 0},
        {"only the pairs read count: UTF-8 past them", "plain\r\nA\r\nCaf\xC3\xA9\r\nB\r\n", 1, FileText::Cp437,
         {"plain", "A"}, 0},
        {"only the pairs read count: broken bytes past them", "Caf\xC3\xA9\r\nA\r\n\x82\r\nB\r\n", 1, FileText::Utf8,
         {"Caf\x82", "A"}, 0},
        // Code page 437 line drawing that happens to be valid UTF-8 is not read as UTF-8.
        {"box drawing that reads as IPA and rare Latin letters", "Box \xC9\xBA\r\n\xC8\xBC\r\n", 999, FileText::Cp437,
         {"Box \xC9\xBA", "\xC8\xBC"}, 0},
        {"one such character among letters people write", "Caf\xC3\xA9\r\n\xC9\xBA\r\n", 999, FileText::Cp437,
         {"Caf\xC3\xA9", "\xC9\xBA"}, 0},
        {"a C1 control code", "\xC2\x85\r\nA\r\n", 999, FileText::Cp437, {"\xC2\x85", "A"}, 0},
        {"a private use character", "\xEE\x80\x80\r\nA\r\n", 999, FileText::Cp437, {"\xEE\x80\x80", "A"}, 0},
        {"an unassigned plane", "\xF1\x80\x80\x80\r\nA\r\n", 999, FileText::Cp437, {"\xF1\x80\x80\x80", "A"}, 0},
        {"a byte-order mark says UTF-8 whatever follows", "\xEF\xBB\xBF\xC9\xBA\r\nA\r\n", 999, FileText::Utf8WithBom,
         {"?", "A"}, 1},
        // Letters people write, though their bytes are line drawing too.
        {"Greek", "\xCE\xBB\xCE\xBF\xCE\xB3\xCE\xBF\xCF\x82\r\n\xCE\xB2\r\n", 999, FileText::Utf8, {"?????", "\xE1"}, 5},
        {"Cyrillic", "\xD0\xBF\xD1\x80\xD0\xB8\r\nA\r\n", 999, FileText::Utf8, {"???", "A"}, 3},
        {"Vietnamese", "ng\xC6\xB0\xE1\xBB\x9Di\r\nA\r\n", 999, FileText::Utf8, {"ng??i", "A"}, 2},
        {"Hawaiian", "Hawai\xCA\xBBi\r\nA\r\n", 999, FileText::Utf8, {"Hawai?i", "A"}, 1},
        {"ohm, micro and beta", "\xE2\x84\xA6 \xC2\xB5 \xCE\xB2\r\nA\r\n", 999, FileText::Utf8, {"\xEA \xE6 \xE1", "A"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DecodedFile file = decode(c.bytes, Whole, c.capacity);
        EXPECT_EQ(file.text, c.text);
        EXPECT_EQ(linesOf(file.pairs), c.lines);
        EXPECT_EQ(file.replaced, c.replaced);

        // Beside them, each line as the file held it, after the byte-order mark.
        std::string held = c.bytes.substr(c.text == FileText::Utf8WithBom ? 3 : 0);
        std::vector<std::string> raw;
        // Stops at the number of lines decoded, since the cases with capacity 1 have further lines
        // in the file. The scan relies on these cases ending their lines with CR LF.
        for (std::size_t at = 0; raw.size() < 2 * file.pairs.size(); at = held.find('\n', at) + 1)
            raw.push_back(held.substr(at, held.find("\r\n", at) - at));
        EXPECT_EQ(linesOf(file.held()), raw);
    }
}

// A line's bytes are held a second time only where its text would not give
// them back: a large file in memory once, not twice.
TEST(QuestionDecoder, KeepsTheBytesBesideTheTextOnlyWhereTheyDiffer) {
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<bool> kept;  // pair by pair
    };
    // The ohm sign reads as EA, but EA written as UTF-8 is the Greek capital omega, CE A9, and not
    // the E2 84 A6 of the file, so that pair needs its original. An é becomes 82 and turns back
    // into C3 A9, so nothing is kept for it. One differing line is enough to keep its whole pair.
    const std::vector<Case> cases = {
        {"DOS text", "Caf\x82\r\n\xC9\xCD\r\nA\r\nB\r\n", {false, false}},
        {"DOS text with UTF-8 that reads as DOS text", "Caf\xC3\xA9\r\n\x82\r\n", {false}},
        {"UTF-8 of DOS glyphs", "Caf\xC3\xA9\r\nA\r\nplain\r\nB\r\n", {false, false}},
        {"after a byte-order mark", "\xEF\xBB\xBF" "Caf\xC3\xA9\r\nA\r\n", {false}},
        {"a character with no DOS form in the answer", "Caf\xC3\xA9\r\n\xE2\x82\xAC\r\nA\r\nB\r\n", {true, false}},
        {"a character that reads as another's glyph", "A\r\nB\r\n\xE2\x84\xA6\r\n\xC3\xA9\r\n", {false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DecodedFile file = decode(c.bytes);
        std::vector<bool> kept;
        for (const std::optional<Pair>& original : file.originals) kept.push_back(original.has_value());
        EXPECT_EQ(kept, c.kept);
    }
}

// The lines of a store as a save gives them, each ended with CR LF.
std::string encoded(FileText loaded, const std::vector<drill::SavedLine>& lines, FileText* text = nullptr) {
    drill::QuestionEncoder encoder(loaded, lines);
    if (text) *text = encoder.text();
    return encoder.file();
}

TEST(QuestionEncoder, GivesBackTheBytesOfLinesReadAndWritesOthersSoThatTheyReadBack) {
    const std::string beta = "\xCE\xB2", micro = "\xCE\xBC", ohm = "\xE2\x84\xA6", sun = "\xE6\x97\xA5";
    struct Line {
        std::string text;  // code page 437
        std::optional<std::string> original;
    };
    struct Case {
        const char* what;
        FileText loaded;
        std::vector<Line> lines;
        FileText text;  // of the save
        std::string bytes;
    };
    // A typed line is written as its code page 437 bytes unless the whole file would then be
    // decoded as something else. CE BB alone would come back as a Greek letter, so the save
    // switches to UTF-8 with a mark and writes the two glyphs as E2 95 AC and E2 95 97. An
    // original is used only while it still decodes to the line's text: beta gives E1, so for the
    // text "E1 ?" it no longer fits, and E1 is written as C3 9F.
    const std::vector<Case> cases = {
        {"typed DOS text", FileText::Cp437, {{"Caf\x82", {}}, {"\xB0", {}}}, FileText::Cp437, "Caf\x82\r\n\xB0\r\n"},
        {"typed box drawing that reads as DOS text", FileText::Cp437, {{"Box \xC9\xBA", {}}, {"\xC8\xBC", {}}},
         FileText::Cp437, "Box \xC9\xBA\r\n\xC8\xBC\r\n"},
        {"typed box drawing that would read as Greek", FileText::Cp437, {{"\xCE\xBB", {}}, {"x", {}}},
         FileText::Utf8WithBom, "\xEF\xBB\xBF\xE2\x95\xAC\xE2\x95\x97\r\nx\r\n"},
        {"typed text that would read as a byte-order mark", FileText::Cp437, {{"\xEF\xBB\xBFx", {}}, {"y", {}}},
         FileText::Utf8WithBom, "\xEF\xBB\xBF\xE2\x88\xA9\xE2\x95\x97\xE2\x94\x90x\r\ny\r\n"},
        {"that mark before bytes that are no UTF-8", FileText::Cp437, {{"\xEF\xBB\xBFx", {}}, {"\x82", {}}},
         FileText::Cp437, "\xEF\xBB\xBFx\r\n\x82\r\n"},
        {"UTF-8 lines come back as they were", FileText::Utf8,
         {{"\xE1 \xE6", beta + " " + micro}, {"\xEA ?", ohm + " " + sun}}, FileText::Utf8,
         beta + " " + micro + "\r\n" + ohm + " " + sun + "\r\n"},
        {"after their byte-order mark", FileText::Utf8WithBom, {{"\xE1", beta}, {"?", sun}}, FileText::Utf8WithBom,
         "\xEF\xBB\xBF" + beta + "\r\n" + sun + "\r\n"},
        {"a line changed since is written from its text", FileText::Utf8, {{"\xE1?", beta}, {"?", sun}},
         FileText::Utf8, "\xC3\x9F?\r\n" + sun + "\r\n"},
        {"typed lines among read ones", FileText::Utf8, {{"\xE1", beta}, {"\x82", {}}}, FileText::Utf8,
         beta + "\r\n\xC3\xA9\r\n"},
        {"DOS lines come back as they were", FileText::Cp437, {{"Caf\x82", "Caf\x82"}, {"\xFF", "\xFF"}},
         FileText::Cp437, "Caf\x82\r\n\xFF\r\n"},
        {"no lines", FileText::Utf8WithBom, {}, FileText::Utf8WithBom, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<drill::SavedLine> lines;
        // The pointer leads into the case's own optional, so the loop has to take each line by
        // reference; a copy would be gone before the encoder reads it. Null marks a typed line.
        for (const Line& line : c.lines) lines.push_back({line.text, line.original ? &*line.original : nullptr});
        FileText text{};
        const std::string bytes = encoded(c.loaded, lines, &text);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(bytes, c.bytes);
        // A save without lines is an empty file, even where a byte-order mark was loaded, and
        // decoding that raises the error for a missing first line.
        if (c.lines.empty()) continue;

        // The file reads back as the lines.
        const DecodedFile file = decode(bytes);
        std::vector<std::string> texts;
        for (const Line& line : c.lines) texts.push_back(line.text);
        EXPECT_EQ(linesOf(file.pairs), texts);
        EXPECT_EQ(file.text, c.text);
    }
}

}  // namespace

// Typed lines made a line at a time come to the bytes a save of them all
// writes, after every line: also where a line turns the file to UTF-8 with a
// byte-order mark, and where a later one turns it back.
TEST(TypedLinesEncoder, MakesTheBytesASaveOfTheLinesSoFarWrites) {
    struct Case {
        const char* what;
        std::vector<std::string> lines;
    };
    // In the third case CE BB forces a mark and UTF-8 glyphs on the first line, and x can be added
    // to that. Then 82 makes the plain bytes invalid as UTF-8, so they can no longer be mistaken
    // for Greek and the save returns to code page 437, changing bytes already made.
    const std::vector<Case> cases = {
        {"DOS text", {"Caf\x82", "\xB0", "plain", ""}},
        {"ASCII, then box drawing that reads as Greek", {"a", "b", "\xCE\xBB", "x"}},
        {"Greek at once, then a byte that is no UTF-8", {"\xCE\xBB", "x", "\x82", "y"}},
        {"what reads as a byte-order mark first", {"\xEF\xBB\xBFx", "y", "z"}},
        {"box drawing that is no written letter", {"\xC9\xBA", "a"}},
        {"empty lines", {"", "", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        drill::TypedLinesEncoder typed;
        std::string bytes;
        std::vector<drill::SavedLine> lines;
        for (const std::string& line : c.lines) {
            lines.push_back({line});
            const std::string whole = encoded(FileText::Cp437, lines);
            const std::optional<std::string> added = typed.line(line);
            // A value is what to append to the bytes so far. No value means that appending cannot
            // give the right file, as when the line changes the encoding of those before it, and
            // the caller has to replace everything with a full save.
            bytes = added ? bytes + *added : whole;
            EXPECT_EQ(bytes, whole) << lines.size();
        }
    }
}
