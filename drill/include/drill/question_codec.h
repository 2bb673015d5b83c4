#pragma once
// The question file format, bytes to pairs and back; the one place that knows
// it. Reading and writing the bytes is the caller's.
//
// A file is lines, taken in pairs: a question, then its answer.
// - A line ends at CR LF or LF; a lone CR is data; the last line needs no end.
// - A Ctrl-Z byte ends the data, as DOS editors left it.
// - A line holds at most MaxLine bytes: error 15, "String too long in NAME (line N)".
// - A file with no line, or a question without its answer: error 62,
//   "Input past end of NAME (line N)".
// - Its lines are UTF-8 when they are all valid UTF-8 and one of them holds a
//   multi-byte sequence, as today's editors write; a byte-order mark at the
//   start is kept aside for the save. Otherwise they are code page 437, the
//   program's own text, byte for byte.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace drill {

// How a file holds its text; a save writes it back the same way.
enum class FileText { Cp437, Utf8, Utf8WithBom };

struct Pair {
    std::string question;
    std::string answer;
};

// The pairs of a file, in code page 437.
struct DecodedFile {
    std::vector<Pair> pairs;
    FileText text = FileText::Cp437;
    bool moreFollowed = false;  // the file went on past the pairs that fit
    std::size_t replaced = 0;   // UTF-8 characters with no code page 437 form, now '?'
};

// Reads a file from its bytes, given in pieces of any size as they are read.
// It keeps the pairs and the line it is on, nothing more: once `capacity`
// pairs are read it wants no more bytes.
class QuestionDecoder {
public:
    static constexpr std::size_t MaxLine = 32767;

    // name: the file as the error messages name it.
    QuestionDecoder(std::string name, std::size_t capacity);

    // Takes the next bytes; false once it wants no more (a Ctrl-Z, or the
    // pairs are full). A line too long is error 15 as soon as it shows.
    bool feed(std::string_view bytes);
    // The bytes have ended: the pairs, or error 15 or 62. Called once.
    DecodedFile finish();

private:
    [[noreturn]] void fail(int number, const char* what) const;
    void endLine();

    std::string name_;
    std::size_t capacity_;
    std::string line_;      // the line read so far
    std::string question_;  // a question waiting for its answer
    long lines_ = 0;        // lines ended so far
    std::vector<Pair> pairs_;
    bool validUtf8_ = true;
    bool multibyte_ = false;
    bool done_ = false;
    bool moreFollowed_ = false;
};

// Gives the lines of a file that holds its text that way, one call a line in
// file order (each pair's question, then its answer). A line is given without
// its line end: the writer ends each with CR LF (rt::OutputFile::writeLine).
class QuestionEncoder {
public:
    explicit QuestionEncoder(FileText text) : text_(text) {}

    // The bytes of the next line for a code page 437 text.
    std::string line(std::string_view text);

private:
    FileText text_;
    bool first_ = true;
};

}  // namespace drill
