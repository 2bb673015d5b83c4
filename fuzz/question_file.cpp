// The question-file reader: the lines it gives, each with the CR LF or LF that
// ended it, rebuild the file up to a Ctrl-Z; no line holds an LF; and lines
// saved by the writer read back the same.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support.h"
#include "runtime/files.h"
#include "support/file_helpers.h"

namespace {

constexpr std::size_t MaxBytes = 8192;

// A private folder for the file, removed when the program ends.
const std::filesystem::path& folder() {
    static const testing_support::TempDir made("mnemovar-fuzz");
    return made.path();
}

std::vector<std::string> readAll(const std::string& name) {
    rt::InputFile file = rt::InputFile::open(name);
    std::vector<std::string> lines;
    while (!file.atEnd()) lines.push_back(file.readLine());
    file.close();
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = fuzz::bytes(data, std::min(size, MaxBytes));
    const std::string name = (folder() / "Q.DTA").string();
    std::ofstream(name, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));

    const std::vector<std::string> lines = readAll(name);
    const std::string_view file = bytes.substr(0, bytes.find('\x1a'));
    std::size_t at = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const std::string where = "line " + std::to_string(i + 1);
        if (line.find('\n') != std::string::npos) fuzz::fail("no LF in a line", where);
        if (file.compare(at, line.size(), line) != 0) fuzz::fail("the line is the file's next bytes", where);
        at += line.size();
        if (file.substr(at, 2) == "\r\n") at += 2;
        else if (file.substr(at, 1) == "\n") at += 1;
        else if (at != file.size()) fuzz::fail("a line ends at CR LF, LF or the end", where);
    }
    if (at != file.size()) fuzz::fail("the lines rebuild the whole file", std::to_string(at) + " of " + std::to_string(file.size()));

    {
        rt::OutputFile out = rt::OutputFile::create(name);
        for (const std::string& line : lines) out.writeLine(line);
        out.close();
    }
    if (readAll(name) != lines) fuzz::fail("saved lines read back the same");
    return 0;
}
