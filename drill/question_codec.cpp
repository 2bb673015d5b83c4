#include "drill/question_codec.h"

#include "text/encoding.h"
#include "text/safe_text.h"
#include "runtime/errors.h"

namespace drill {

namespace {

constexpr char CtrlZ = '\x1a';

}  // namespace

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
    if (validUtf8_) {
        const plat::Utf8Form form = plat::utf8Form(line_);
        validUtf8_ = form != plat::Utf8Form::Invalid;
        multibyte_ = multibyte_ || form == plat::Utf8Form::Multibyte;
    }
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
    DecodedFile file{std::move(pairs_), FileText::Cp437, moreFollowed_, 0};
    if (!validUtf8_ || !multibyte_) return file;
    file.text = FileText::Utf8;
    std::string& first = file.pairs.front().question;
    if (first.starts_with(plat::Utf8Bom)) {
        file.text = FileText::Utf8WithBom;
        first.erase(0, plat::Utf8Bom.size());
    }
    for (Pair& pair : file.pairs) {
        for (std::string* text : {&pair.question, &pair.answer}) {
            plat::Cp437Text decoded = plat::utf8ToCp437Text(*text);
            *text = std::move(decoded.text);
            file.replaced += decoded.replaced;
        }
    }
    return file;
}

std::string QuestionEncoder::line(std::string_view text) {
    std::string bytes;
    if (first_ && text_ == FileText::Utf8WithBom) bytes = plat::Utf8Bom;
    first_ = false;
    bytes += text_ == FileText::Cp437 ? std::string(text) : plat::cp437TextToUtf8(text);
    return bytes;
}

}  // namespace drill
