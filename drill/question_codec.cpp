#include "drill/question_codec.h"

#include <optional>

#include "text/encoding.h"
#include "text/utf8.h"
#include "text/safe_text.h"
#include "runtime/errors.h"

namespace drill {

namespace {

constexpr char CtrlZ = '\x1a';

// Whether a character of a UTF-8 reading is one that people write, rather
// than what code page 437 bytes make of UTF-8 by chance: not a C1 control
// code, a private-use character, a noncharacter or one of the planes with
// nothing assigned or for private use (4-13, 15, 16); nor one of the rarer
// Latin letters, IPA letters, modifier letters and combining marks
// (U+01C0-U+036F) whose two bytes are both code page 437 line drawing
// (0xB0-0xDF), as "╔║" reads as U+027A; the letter apostrophes U+02BB and
// U+02BC apart.
bool written(char32_t u) {
    if (u >= 0x80 && u <= 0x9F) return false;
    const bool lineDrawing = u < 0x800 && (u & 0x3F) >= 0x30;
    if (lineDrawing && u >= 0x1C0 && u < 0x370 && u != 0x2BB && u != 0x2BC) return false;
    if (u >= 0xE000 && u <= 0xF8FF) return false;
    if ((u >= 0xFDD0 && u <= 0xFDEF) || (u & 0xFFFE) == 0xFFFE) return false;
    return u < 0x40000 || (u >= 0xE0000 && u <= 0xEFFFF);
}

// The bytes a line's text comes to in a file of that text.
std::string encoded(const std::string& text, FileText in) {
    return in == FileText::Cp437 ? text : plat::cp437TextToUtf8(text);
}

// Whether bytes read in a file of that text are the line's text.
bool readsAs(std::string_view bytes, FileText read, std::string_view text) {
    if (read == FileText::Cp437) return bytes == text;
    return plat::utf8ToCp437Text(bytes).text == text;
}

// The text a save of typed lines takes, from how their bytes read
// (QuestionEncoder): code page 437 where they read as that, else UTF-8 with
// a byte-order mark, as no typed line with a byte above 0x7F reads back in
// UTF-8 unchanged.
FileText typedText(const TextJudge& judge) {
    return judge.text() == FileText::Cp437 ? FileText::Cp437 : FileText::Utf8WithBom;
}

}  // namespace

void TextJudge::line(std::string_view bytes) {
    if (first_ && bytes.starts_with(plat::Utf8Bom)) {
        bom_ = true;
        bytes.remove_prefix(plat::Utf8Bom.size());
    }
    first_ = false;
    for (std::size_t pos = 0; valid_ && pos < bytes.size();) {
        pos += plat::asciiRun(bytes, pos);
        if (pos == bytes.size()) break;
        const std::size_t start = pos;
        const std::optional<char32_t> u = plat::nextUtf8(bytes, pos);
        if (!u) {
            valid_ = false;
        } else if (pos - start > 1) {
            multibyte_ = true;
            written_ = written_ && written(*u);
        }
    }
}

FileText TextJudge::text() const {
    if (!valid_) return FileText::Cp437;
    if (bom_) return FileText::Utf8WithBom;
    return multibyte_ && written_ ? FileText::Utf8 : FileText::Cp437;
}

QuestionDecoder::QuestionDecoder(std::string name, std::size_t capacity)
    : name_(std::move(name)), capacity_(capacity) {}

void QuestionDecoder::fail(int number, const char* what) const {
    throw rt::RuntimeError(number, std::string(what) + " " + plat::safeText(name_, plat::SafeFor::ErrorMessage) + " (line " + std::to_string(lines_ + 1) + ")");
}

bool QuestionDecoder::feed(std::string_view bytes) {
    if (done_) return false;
    const std::size_t end = bytes.find(CtrlZ);
    done_ = end != std::string_view::npos;
    bytes = bytes.substr(0, end);
    while (!bytes.empty()) {
        if (pairs_.size() == capacity_) {
            moreFollowed_ = done_ = true;
            break;
        }
        const std::size_t lineFeed = bytes.find('\n');
        const std::string_view piece = bytes.substr(0, lineFeed);
        // A line not yet ended may still hold the CR of its line end.
        if (line_.size() + piece.size() > MaxLine + 1) fail(rt::err::StringTooLong, "String too long in");
        line_.append(piece);
        if (lineFeed == std::string_view::npos) break;
        if (!line_.empty() && line_.back() == '\r') line_.pop_back();
        endLine();
        bytes.remove_prefix(lineFeed + 1);
    }
    return !done_;
}

void QuestionDecoder::endLine() {
    if (line_.size() > MaxLine) fail(rt::err::StringTooLong, "String too long in");
    judge_.line(line_);
    ++lines_;
    if (lines_ % 2 == 1) {
        question_ = std::move(line_);
    } else {
        pairs_.push_back({std::move(question_), std::move(line_)});
        question_.clear();
    }
    line_.clear();
}

DecodedFile QuestionDecoder::finish() {
    if (!line_.empty()) endLine();  // the last line, without a line end
    if (lines_ == 0 || lines_ % 2 == 1) fail(rt::err::InputPastEnd, "Input past end of");
    DecodedFile file{std::move(pairs_), {}, judge_.text(), moreFollowed_, 0};
    if (file.text == FileText::Utf8WithBom) file.pairs.front().question.erase(0, plat::Utf8Bom.size());
    file.originals.resize(file.pairs.size());
    // A save needs the bytes a line was read from only where they are other
    // bytes than its text's (QuestionEncoder). In a code page 437 file they
    // never are: the bytes are the text, and a save in UTF-8 takes them only
    // where they are valid UTF-8 that reads as the text, which only ASCII is,
    // its own UTF-8.
    if (file.text == FileText::Cp437) return file;
    for (std::size_t k = 0; k < file.pairs.size(); ++k) {
        Pair& pair = file.pairs[k];
        plat::Cp437Text question = plat::utf8ToCp437Text(pair.question);
        plat::Cp437Text answer = plat::utf8ToCp437Text(pair.answer);
        file.replaced += question.replaced + answer.replaced;
        Pair text{std::move(question.text), std::move(answer.text)};
        if (!plat::isUtf8Of(pair.question, text.question) || !plat::isUtf8Of(pair.answer, text.answer))
            file.originals[k] = std::move(pair);
        pair = std::move(text);
    }
    return file;
}

Pair DecodedFile::held(std::size_t k) const {
    if (originals[k]) return *originals[k];
    return {encoded(pairs[k].question, text), encoded(pairs[k].answer, text)};
}

std::vector<Pair> DecodedFile::held() const {
    std::vector<Pair> all;
    for (std::size_t k = 0; k < pairs.size(); ++k) all.push_back(held(k));
    return all;
}

QuestionEncoder::QuestionEncoder(FileText loaded, const std::vector<SavedLine>& lines) : text_(loaded) {
    if (!encode(lines)) {
        text_ = FileText::Utf8WithBom;
        encode(lines);
    }
}

std::string_view QuestionEncoder::bytesOf(const SavedLine& line) {
    if (text_ == FileText::Cp437) return line.text;
    // The bytes the line was read from, while they still stand for its text.
    if (line.original && plat::utf8Form(*line.original) != plat::Utf8Form::Invalid &&
        plat::utf8ToCp437Text(*line.original).text == line.text)
        return *line.original;
    if (plat::asciiRun(line.text, 0) == line.text.size()) return line.text;  // its own UTF-8
    return made_.emplace_back(plat::cp437TextToUtf8(line.text));
}

bool QuestionEncoder::encode(const std::vector<SavedLine>& lines) {
    bytes_.clear();
    made_.clear();
    TextJudge judge;
    for (const SavedLine& line : lines) {
        std::string_view bytes = bytesOf(line);
        if (bytes_.empty() && text_ == FileText::Utf8WithBom)
            bytes = made_.emplace_back(std::string(plat::Utf8Bom) + std::string(bytes));
        judge.line(bytes);
        bytes_.push_back(bytes);
    }
    const FileText read = judge.text();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string_view bytes = bytes_[i];
        if (i == 0 && read == FileText::Utf8WithBom) bytes.remove_prefix(plat::Utf8Bom.size());
        if (!readsAs(bytes, read, lines[i].text)) return false;
    }
    return true;
}

std::string QuestionEncoder::file() const {
    std::string all;
    for (std::string_view line : bytes_) {
        all += line;
        all += "\r\n";
    }
    return all;
}

std::optional<std::string> TypedLinesEncoder::line(std::string_view text) {
    judge_.line(text);
    const FileText now = typedText(judge_);
    if (now != text_) {
        text_ = now;
        return std::nullopt;
    }
    // The byte-order mark came with the line that changed the text.
    return (text_ == FileText::Cp437 ? std::string(text) : plat::cp437TextToUtf8(text)) + "\r\n";
}

}  // namespace drill
