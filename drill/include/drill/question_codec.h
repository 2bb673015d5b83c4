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
// - Its text is decided once for the whole file (TextJudge): UTF-8 after a
//   byte-order mark, or when every line is valid UTF-8, one holds a
//   multi-byte character and every such character is one people write (not
//   what code page 437 bytes make of UTF-8 by chance, as "╔║" reads as the
//   IPA letter "ɺ"). Otherwise it is code page 437, the program's own text,
//   byte for byte.
// - A line's bytes are kept beside its code page 437 form where that form
//   does not give them back, so that a save of unchanged pairs writes them as
//   they were.
#include <cstddef>
#include <deque>
#include <optional>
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

// How a file holds its text, judged from its lines in file order (the first
// one with its byte-order mark, if any), as a load decides it.
class TextJudge {
public:
    void line(std::string_view bytes);
    FileText text() const;

private:
    bool first_ = true;
    bool bom_ = false;
    bool valid_ = true;      // every line is valid UTF-8
    bool multibyte_ = false;  // a line holds a multi-byte character
    bool written_ = true;    // every such character is one people write
};

// The pairs of a file, in code page 437.
struct DecodedFile {
    std::vector<Pair> pairs;
    // Pair k as the file held it (after a byte-order mark), where its text in
    // the file's text would be other bytes; none where it would be the same.
    std::vector<std::optional<Pair>> originals;
    FileText text = FileText::Cp437;
    bool moreFollowed = false;  // the file went on past the pairs that fit
    std::size_t replaced = 0;   // UTF-8 characters with no code page 437 form, now '?'

    // Pair k, or every pair, as the file held it.
    Pair held(std::size_t k) const;
    std::vector<Pair> held() const;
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
    TextJudge judge_;
    bool done_ = false;
    bool moreFollowed_ = false;
};

// A line to be saved: its code page 437 text and, for a line read from a file
// and not changed since, the bytes the file held for it (DecodedFile::originals);
// none for a line typed in.
struct SavedLine {
    std::string_view text;
    const std::string* original = nullptr;
};

// Gives the bytes of a file's lines, each line made once: line(i) for line i
// of those given (each pair's question, then its answer), without its line
// end, as the writer ends each with CR LF (rt::OutputFile::writeLine), or the
// whole file at once. The file's text is decided once,
// from all its lines: the text of the file they were loaded from, each
// unchanged line as the file held it and the others in that text, when the
// file then reads back as these lines; otherwise UTF-8 with a byte-order
// mark, which always does.
class QuestionEncoder {
public:
    // loaded: how the file the lines were read from held its text; Cp437 for
    // lines typed in.
    QuestionEncoder(FileText loaded, const std::vector<SavedLine>& lines);
    QuestionEncoder(const QuestionEncoder&) = delete;
    QuestionEncoder& operator=(const QuestionEncoder&) = delete;

    FileText text() const { return text_; }
    // The bytes of line i; the first holds the byte-order mark, if any. Valid
    // while the encoder and the lines are.
    std::string_view line(std::size_t i) const { return bytes_[i]; }
    // Every line, each ended with CR LF.
    std::string file() const;

private:
    // Makes the lines' bytes in text_; whether the file reads back as them.
    bool encode(const std::vector<SavedLine>& lines);
    std::string_view bytesOf(const SavedLine& line);

    FileText text_;
    std::vector<std::string_view> bytes_;  // into a line's text, its original or made_
    std::deque<std::string> made_;          // bytes that are neither
};

// The bytes of a file of lines typed in, as QuestionEncoder makes them for
// FileText::Cp437, a line at a time as they are typed, each line made once:
// the bytes a line adds to the file, with its CR LF; none when the line
// changes the text of the whole file (it makes the lines read as UTF-8, or no
// longer), so that all of it must be made again (QuestionEncoder).
class TypedLinesEncoder {
public:
    std::optional<std::string> line(std::string_view text);

private:
    TextJudge judge_;
    FileText text_ = FileText::Cp437;
};

}  // namespace drill
