// The question-file decoder. Fed in pieces of any size, or read from a file a
// chunk at a time as a load reads it, it gives what it gives fed the whole
// file; its pairs are the file's lines, each without the CR LF or LF that
// ended it, up to a Ctrl-Z or the pairs that fit, with the bytes of each line
// beside them; the file's text is decided once: code page 437 lines are the
// file's bytes, and only valid UTF-8 with a byte-order mark or a multi-byte
// character is read as UTF-8, each line as its code page 437 form; its errors
// name the line they are on.
// Input: a byte choosing the pieces, a byte choosing how many pairs fit, then
// the file (fuzz::questionFileOf: runs reach the longest line and the seams
// of the reader's chunks).
#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "drill/question_codec.h"
#include "question_bytes.h"
#include "support.h"
#include "text/encoding.h"
#include "runtime/errors.h"
#include "runtime/files.h"

namespace {

using drill::DecodedFile;
using drill::FileText;
using drill::QuestionDecoder;

constexpr std::size_t MaxInput = 8192;
constexpr std::size_t Whole = std::string::npos;
const std::size_t Pieces[] = {1, 2, 3, 7, 64, 4096, QuestionDecoder::MaxLine, QuestionDecoder::MaxLine + 1,
                              rt::InputFile::ChunkSize - 1, rt::InputFile::ChunkSize, Whole};

// A decode's outcome, for comparing two of them.
struct Outcome {
    int error = 0;
    std::string message;
    DecodedFile file;
};

template <class Feed>
Outcome decodeBy(Feed&& feed, std::size_t capacity) {
    QuestionDecoder decoder("Q.DTA", capacity);
    try {
        feed(decoder);
        return {0, {}, decoder.finish()};
    } catch (const rt::RuntimeError& e) {
        return {e.number(), e.what(), {}};
    }
}

Outcome decode(std::string_view bytes, std::size_t piece, std::size_t capacity) {
    return decodeBy(
        [&](QuestionDecoder& decoder) {
            for (std::size_t at = 0; at < bytes.size(); at += piece)
                if (!decoder.feed(bytes.substr(at, piece))) break;
        },
        capacity);
}

// The bytes as a file, read a chunk at a time as a load reads it.
Outcome decodeFromFile(const std::string& bytes, std::size_t capacity) {
    static const int memory = ::memfd_create("Q.DTA", MFD_CLOEXEC);
    if (memory < 0 || ::ftruncate(memory, 0) != 0 || ::pwrite(memory, bytes.data(), bytes.size(), 0) !=
                                                        static_cast<ssize_t>(bytes.size()))
        fuzz::fail("the file can be made");
    rt::InputFile file = rt::InputFile::open("/proc/self/fd/" + std::to_string(memory));
    return decodeBy(
        [&](QuestionDecoder& decoder) {
            for (std::string_view chunk; !(chunk = file.read()).empty();)
                if (!decoder.feed(chunk)) break;
        },
        capacity);
}

bool sameOutcome(const Outcome& a, const Outcome& b) {
    return a.error == b.error && a.message == b.message && fuzz::linesOf(a.file.pairs) == fuzz::linesOf(b.file.pairs) &&
           fuzz::linesOf(a.file.held()) == fuzz::linesOf(b.file.held()) && a.file.text == b.file.text &&
           a.file.moreFollowed == b.file.moreFollowed && a.file.replaced == b.file.replaced;
}

void checkAgainstTheBytes(const Outcome& got, std::string_view file, std::size_t capacity) {
    const fuzz::RawLines raw = fuzz::rawLines(file, 2 * capacity);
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

    const std::vector<std::string> lines = fuzz::linesOf(got.file.pairs);
    const std::vector<std::string> originals = fuzz::linesOf(got.file.held());
    if (lines.size() != raw.lines.size() || originals.size() != raw.lines.size())
        fuzz::fail("a pair for every two lines");
    const bool bom = raw.lines[0].starts_with(plat::Utf8Bom);
    const bool utf8 = got.file.text != FileText::Cp437;
    bool valid = true, multibyte = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view held = raw.lines[i].substr(i == 0 && got.file.text == FileText::Utf8WithBom ? 3 : 0);
        if (originals[i] != held) fuzz::fail("each line's bytes are kept", "line " + std::to_string(i + 1));
        const plat::Utf8Form form = plat::utf8Form(held);
        valid = valid && form != plat::Utf8Form::Invalid;
        multibyte = multibyte || form == plat::Utf8Form::Multibyte;
        const std::string text = utf8 ? plat::utf8ToCp437Text(held).text : std::string(held);
        if (lines[i] != text) fuzz::fail("each line is its code page 437 form", "line " + std::to_string(i + 1));
    }
    if (utf8 && !valid) fuzz::fail("only valid UTF-8 is read as UTF-8");
    if (valid && bom != (got.file.text == FileText::Utf8WithBom))
        fuzz::fail("valid UTF-8 after a byte-order mark is read as UTF-8 with its mark, and only that");
    if (got.file.text == FileText::Utf8 && !multibyte) fuzz::fail("UTF-8 without a mark holds a multi-byte character");
    std::size_t replaced = 0;
    if (utf8)
        for (const std::string& original : originals) replaced += plat::utf8ToCp437Text(original).replaced;
    if (replaced != got.file.replaced) fuzz::fail("every character with no PC form is counted");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::size_t piece = Pieces[data[0] % std::size(Pieces)];
    const std::size_t capacity = data[1] & 0x80 ? 999 : 1 + data[1] % 8;
    const std::string file = fuzz::questionFileOf(fuzz::bytes(data + 2, std::min(size - 2, MaxInput)));

    const Outcome whole = decode(file, Whole, capacity);
    if (!sameOutcome(decode(file, piece, capacity), whole))
        fuzz::fail("fed in pieces, the same as whole", "pieces of " + std::to_string(piece));
    if (!sameOutcome(decodeFromFile(file, capacity), whole)) fuzz::fail("read from the file, the same as whole");
    checkAgainstTheBytes(whole, file, capacity);
    return 0;
}
