// The question-file codec. Fed in pieces of any size, the decoder gives what it
// gives fed the whole file; its pairs are the file's lines, each without the
// CR LF or LF that ended it, up to a Ctrl-Z or the pairs that fit, in the file's
// text as the format tells it; its errors name the line they are on; and the
// pairs encoded and read again are the same pairs.
// Input: a byte choosing the pieces, a byte choosing how many pairs fit, then
// the file, in which 0xFF k stands for a run of about the longest line's
// length (0xFF 0xFF for the byte 0xFF itself), so that the longest line and
// the seams of the reader's chunks are in reach.
#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "drill/question_codec.h"
#include "support.h"
#include "text/encoding.h"
#include "runtime/errors.h"
#include "runtime/files.h"

namespace {

using drill::DecodedFile;
using drill::FileText;
using drill::QuestionDecoder;

constexpr std::size_t MaxInput = 8192;
constexpr std::size_t MaxFile = 3 * rt::InputFile::ChunkSize;
constexpr std::uint8_t Run = 0xFF;
constexpr std::size_t Whole = std::string::npos;
const std::size_t Pieces[] = {1, 2, 3, 7, 64, 4096, QuestionDecoder::MaxLine, QuestionDecoder::MaxLine + 1,
                              rt::InputFile::ChunkSize - 1, rt::InputFile::ChunkSize, Whole};

// The file the input stands for.
std::string fileOf(std::string_view in) {
    static const char* const RunBytes[] = {"L", "\r", "\x82", "\xC3\xA9"};
    std::string file;
    for (std::size_t i = 0; i < in.size() && file.size() < MaxFile; ++i) {
        const auto b = static_cast<std::uint8_t>(in[i]);
        if (b != Run || i + 1 == in.size()) {
            file += in[i];
            continue;
        }
        const auto k = static_cast<std::uint8_t>(in[++i]);
        if (k == Run) {
            file += in[i];
            continue;
        }
        const std::string_view unit = RunBytes[(k >> 5) % 4];
        const std::size_t length = QuestionDecoder::MaxLine - 16 + (k & 31);
        for (std::size_t n = 0; n < length; n += unit.size()) file += unit;
    }
    return file;
}

// A decode's outcome, for comparing two of them.
struct Outcome {
    int error = 0;
    std::string message;
    DecodedFile file;
};

Outcome decode(std::string_view bytes, std::size_t piece, std::size_t capacity) {
    QuestionDecoder decoder("Q.DTA", capacity);
    try {
        for (std::size_t at = 0; at < bytes.size(); at += piece)
            if (!decoder.feed(bytes.substr(at, piece))) break;
        return {0, {}, decoder.finish()};
    } catch (const rt::RuntimeError& e) {
        return {e.number(), e.what(), {}};
    }
}

std::vector<std::string> linesOf(const DecodedFile& file) {
    std::vector<std::string> lines;
    for (const drill::Pair& p : file.pairs) {
        lines.push_back(p.question);
        lines.push_back(p.answer);
    }
    return lines;
}

bool sameOutcome(const Outcome& a, const Outcome& b) {
    return a.error == b.error && a.message == b.message && linesOf(a.file) == linesOf(b.file) &&
           a.file.text == b.file.text && a.file.moreFollowed == b.file.moreFollowed &&
           a.file.replaced == b.file.replaced;
}

// The file's lines as they stand in its bytes, up to the Ctrl-Z and the lines
// that fit; with the one after them when there is more.
struct RawLines {
    std::vector<std::string_view> lines;
    bool more = false;
};

RawLines rawLines(std::string_view file, std::size_t most) {
    RawLines raw;
    const std::string_view data = file.substr(0, file.find('\x1a'));
    for (std::size_t at = 0; at < data.size();) {
        const std::size_t lineFeed = data.find('\n', at);
        std::string_view line = data.substr(at, lineFeed == std::string_view::npos ? lineFeed : lineFeed - at);
        if (lineFeed != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        if (raw.lines.size() == most) {
            raw.more = true;
            return raw;
        }
        raw.lines.push_back(line);
        at = lineFeed == std::string_view::npos ? data.size() : lineFeed + 1;
    }
    return raw;
}

void checkAgainstTheBytes(const Outcome& got, std::string_view file, std::size_t capacity) {
    const RawLines raw = rawLines(file, 2 * capacity);
    std::size_t tooLong = 0;
    while (tooLong < raw.lines.size() && raw.lines[tooLong].size() <= QuestionDecoder::MaxLine) ++tooLong;
    const std::string line = " (line " + std::to_string(std::min(tooLong, raw.lines.size()) + 1) + ")";
    if (tooLong < raw.lines.size()) {
        if (got.error != rt::err::StringTooLong || got.message != "String too long in Q.DTA" + line)
            fuzz::fail("a line too long is error 15 naming it", got.message);
        return;
    }
    if (raw.lines.empty() || raw.lines.size() % 2 == 1) {
        if (got.error != rt::err::InputPastEnd || got.message != "Input past end of Q.DTA" + line)
            fuzz::fail("no line, or a question without its answer, is error 62 naming the line", got.message);
        return;
    }
    if (got.error != 0) fuzz::fail("a file of whole pairs reads", got.message);
    if (got.file.moreFollowed != raw.more) fuzz::fail("more followed exactly when the file went on");

    bool valid = true, multibyte = false;
    for (std::string_view l : raw.lines) {
        const plat::Utf8Form form = plat::utf8Form(l);
        valid = valid && form != plat::Utf8Form::Invalid;
        multibyte = multibyte || form == plat::Utf8Form::Multibyte;
    }
    const std::vector<std::string> lines = linesOf(got.file);
    if (lines.size() != raw.lines.size()) fuzz::fail("a pair for every two lines");
    if (got.file.text == FileText::Cp437) {
        if (valid && multibyte) fuzz::fail("UTF-8 with a multi-byte character is read as UTF-8");
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i] != raw.lines[i]) fuzz::fail("code page 437 lines are the file's bytes", "line " + std::to_string(i + 1));
        return;
    }
    if (!valid || !multibyte) fuzz::fail("only UTF-8 with a multi-byte character is read as UTF-8");
    const bool bom = raw.lines[0].starts_with(plat::Utf8Bom);
    if (bom != (got.file.text == FileText::Utf8WithBom)) fuzz::fail("the byte-order mark is noted");
    std::size_t replaced = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const plat::Cp437Text text = plat::utf8ToCp437Text(raw.lines[i].substr(i == 0 && bom ? plat::Utf8Bom.size() : 0));
        if (lines[i] != text.text) fuzz::fail("UTF-8 lines are their code page 437 text", "line " + std::to_string(i + 1));
        replaced += text.replaced;
    }
    if (replaced != got.file.replaced) fuzz::fail("every character with no PC form is counted");
}

// The pairs as a save writes them, each line ended with CR LF.
std::string encoded(const DecodedFile& file) {
    drill::QuestionEncoder encoder(file.text);
    std::string bytes;
    for (const std::string& line : linesOf(file)) bytes += encoder.line(line) + "\r\n";
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::size_t piece = Pieces[data[0] % std::size(Pieces)];
    const std::size_t capacity = data[1] & 0x80 ? 999 : 1 + data[1] % 8;
    const std::string file = fileOf(fuzz::bytes(data + 2, std::min(size - 2, MaxInput)));

    const Outcome whole = decode(file, Whole, capacity);
    if (!sameOutcome(decode(file, piece, capacity), whole))
        fuzz::fail("fed in pieces, the same as whole", "pieces of " + std::to_string(piece));
    checkAgainstTheBytes(whole, file, capacity);
    if (whole.error != 0) return 0;

    const Outcome again = decode(encoded(whole.file), Whole, capacity);
    if (again.error != 0) fuzz::fail("saved pairs read back", again.message);
    if (linesOf(again.file) != linesOf(whole.file) || again.file.moreFollowed)
        fuzz::fail("saved pairs read back the same");
    if (whole.file.replaced == 0 && again.file.text != whole.file.text)
        fuzz::fail("saved pairs keep the file's text");
    return 0;
}
