#pragma once
// What the question-file targets share: the file a fuzzer's input stands for,
// with runs of about the longest line's length, and the lines of a file as
// they stand in its bytes or as pairs.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "drill/question_codec.h"

namespace fuzz {

// The input as a file, in which 0xFF k stands for a run of about the longest
// line's length (0xFF 0xFF for the byte 0xFF itself), so that the longest
// line and the seams of the reader's chunks are in reach. At most three of
// the reader's chunks.
std::string questionFileOf(std::string_view in);

// The file's lines as they stand in its bytes, up to the Ctrl-Z and the lines
// that fit, each without its CR LF or LF; with `more` when a line follows them.
struct RawLines {
    std::vector<std::string_view> lines;
    bool more = false;
};
RawLines rawLines(std::string_view file, std::size_t most);

// The lines of pairs in file order: each question, then its answer.
std::vector<std::string> linesOf(const std::vector<drill::Pair>& pairs);

}  // namespace fuzz
