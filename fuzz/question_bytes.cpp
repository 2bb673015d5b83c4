/*
 * Expands compact fuzz input into question files and splits files into lines independently of the
 * decoder, so its pairs, flattened here into lines, can be compared with the raw bytes. The raw
 * lines are views, so the file's bytes must outlive them.
 */
#include "question_bytes.h"

#include <cstdint>

#include "runtime/files.h"

namespace fuzz {

namespace {

constexpr std::size_t MaxFile = 3 * rt::InputFile::ChunkSize;
constexpr std::uint8_t Run = 0xFF;

}  // namespace

std::string questionFileOf(std::string_view in) {
    static const char* const RunBytes[] = {"L", "\r", "\x82", "\xC3\xA9"};
    std::string file;
    for (std::size_t i = 0; i < in.size() && file.size() < MaxFile; ++i) {
        const auto b = static_cast<std::uint8_t>(in[i]);
        // A 0xFF that is the last byte has no k after it and stands for itself.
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
        // From 16 bytes under MaxLine to 15 over: k = 0x50 repeats "\x82" exactly MaxLine times.
        const std::size_t length = drill::QuestionDecoder::MaxLine - 16 + (k & 31);
        for (std::size_t n = 0; n < length; n += unit.size()) file += unit;
    }
    return file;
}

RawLines rawLines(std::string_view file, std::size_t most) {
    RawLines raw;
    const std::string_view data = file.substr(0, file.find('\x1a'));
    for (std::size_t at = 0; at < data.size();) {
        const std::size_t lineFeed = data.find('\n', at);
        std::string_view line = data.substr(at, lineFeed == std::string_view::npos ? lineFeed : lineFeed - at);
        // Only one CR goes, and only before a LF; an unended last line keeps its CR.
        if (lineFeed != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        // Tested only once another line is found, so a file ending after exactly `most` lines
        // leaves `more` false.
        if (raw.lines.size() == most) {
            raw.more = true;
            return raw;
        }
        raw.lines.push_back(line);
        at = lineFeed == std::string_view::npos ? data.size() : lineFeed + 1;
    }
    return raw;
}

std::vector<std::string> linesOf(const std::vector<drill::Pair>& pairs) {
    std::vector<std::string> lines;
    for (const drill::Pair& p : pairs) {
        lines.push_back(p.question);
        lines.push_back(p.answer);
    }
    return lines;
}

}  // namespace fuzz
