// The question file both ways. Pairs a save writes read back as the same
// pairs, whatever their code page 437 text, and a save of typed pairs is the
// DOS file of their bytes unless those would read back otherwise. A load
// followed by a save gives back the file's own bytes for every loaded line,
// in the file's own text; lines typed anew among them read back as typed.
// Input: a byte, then typed lines or a file. The byte's lowest bit chooses:
// 0, lines cut at '\n' (at most a typed line's length, no Ctrl-Z); 1, a file
// (fuzz::questionFileOf), loaded, and of its lines those whose number is a
// multiple of the byte's next three bits (none for 0) typed again as they
// read.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "drill/question_codec.h"
#include "question_bytes.h"
#include "runtime/errors.h"
#include "runtime/runtime.h"
#include "support.h"

namespace {

using drill::DecodedFile;
using drill::FileText;
using drill::SavedLine;

constexpr std::size_t MaxInput = 8192;
constexpr std::size_t Capacity = 999;

// The file a save of these lines writes, each line ended with CR LF.
std::string saved(FileText loaded, const std::vector<SavedLine>& lines, FileText& text) {
    drill::QuestionEncoder encoder(loaded, lines);
    text = encoder.text();
    return encoder.file();
}

std::optional<DecodedFile> loaded(std::string_view bytes) {
    drill::QuestionDecoder decoder("Q.DTA", Capacity);
    try {
        decoder.feed(bytes);
        return decoder.finish();
    } catch (const rt::RuntimeError&) {
        return std::nullopt;
    }
}

// A file reads back in the text it was saved in, or holds ASCII alone, which
// is the same in every text.
bool readsInItsText(FileText saved, FileText read, std::string_view bytes) {
    return saved == read || std::all_of(bytes.begin(), bytes.end(), [](char c) { return (c & 0x80) == 0; });
}

std::vector<SavedLine> typed(const std::vector<std::string>& texts) {
    std::vector<SavedLine> lines;
    for (const std::string& text : texts) lines.push_back({text, nullptr});
    return lines;
}

void typedPairs(std::string_view in) {
    std::vector<std::string> texts;
    for (std::string_view field : fuzz::fields(in)) {
        std::string text(field.substr(0, rt::Runtime::MaxLine));
        std::erase(text, '\x1a');
        texts.push_back(std::move(text));
    }
    if (texts.size() % 2 == 1) texts.emplace_back();
    texts.resize(std::min(texts.size(), 2 * Capacity));

    FileText text{};
    const std::string bytes = saved(FileText::Cp437, typed(texts), text);
    const std::optional<DecodedFile> back = loaded(bytes);
    if (!back) fuzz::fail("a save of typed pairs loads", fuzz::escaped(bytes.substr(0, 200)));
    if (fuzz::linesOf(back->pairs) != texts) fuzz::fail("typed pairs read back as typed");
    if (!readsInItsText(text, back->text, bytes)) fuzz::fail("a save reads back in the text it was written in");

    std::string dos;
    for (const std::string& t : texts) dos += t + "\r\n";
    const std::optional<DecodedFile> asDos = loaded(dos);
    const bool dosReadsBack = asDos && fuzz::linesOf(asDos->pairs) == texts;
    if (text == FileText::Cp437 && bytes != dos) fuzz::fail("typed pairs saved in code page 437 are their bytes");
    if ((text == FileText::Cp437) != dosReadsBack)
        fuzz::fail("typed pairs are saved as their bytes exactly when those read back as them");
}

void loadedFile(std::string_view file, unsigned every) {
    const std::optional<DecodedFile> first = loaded(file);
    if (!first) return;
    const std::vector<std::string> texts = fuzz::linesOf(first->pairs);
    const std::vector<std::string> originals = fuzz::linesOf(first->held());
    std::vector<SavedLine> lines;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const bool retyped = every != 0 && (i + 1) % every == 0;
        lines.push_back({texts[i], retyped ? nullptr : &originals[i]});
    }
    FileText text{};
    const std::string bytes = saved(first->text, lines, text);
    if (text != first->text) fuzz::fail("a save of loaded pairs keeps the file's text");

    // Line by line: the file's own bytes for a line as loaded.
    const fuzz::RawLines raw = fuzz::rawLines(file, texts.size());
    const fuzz::RawLines written = fuzz::rawLines(bytes, texts.size() + 1);
    if (written.lines.size() != texts.size() || written.more) fuzz::fail("a line saved for each line loaded");
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (lines[i].original == nullptr) continue;
        if (written.lines[i] != raw.lines[i])
            fuzz::fail("a loaded line is saved as the file held it", "line " + std::to_string(i + 1));
    }

    const std::optional<DecodedFile> back = loaded(bytes);
    if (!back) fuzz::fail("a save of loaded pairs loads");
    if (fuzz::linesOf(back->pairs) != texts) fuzz::fail("loaded pairs saved read back as they were");
    if (!readsInItsText(text, back->text, bytes)) fuzz::fail("a save reads back in the text it was written in");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::string_view in = fuzz::bytes(data + 1, std::min(size - 1, MaxInput));
    if (data[0] & 1)
        loadedFile(fuzz::questionFileOf(in), (data[0] >> 1) & 7);
    else
        typedPairs(in);
    return 0;
}
