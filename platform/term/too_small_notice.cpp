#include "term/too_small_notice.h"

#include "term/vt.h"

namespace plat {

std::vector<std::string> wrapWords(std::string_view text, int width) {
    const auto w = static_cast<std::size_t>(width < 1 ? 1 : width);
    std::vector<std::string> lines;
    std::string line;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find(' ', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view word = text.substr(at, end - at);
        at = end + 1;
        if (word.empty()) continue;
        if (!line.empty() && line.size() + 1 + word.size() <= w) {
            line += ' ';
            line += word;
            continue;
        }
        if (!line.empty()) lines.push_back(std::move(line));
        // A word wider than a line is cut into full pieces, and the rest starts the next line: at
        // width 4, "abcdefghij" gives "abcd" and "efgh", leaving "ij".
        for (; word.size() > w; word.remove_prefix(w)) lines.emplace_back(word.substr(0, w));
        line = std::string(word);
    }
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

namespace {

// Bright white on black, as the screen's notes: never the terminal's own
// colours, which may be black on white, where the black the screen was
// erased in would hide it. With 8 colours, bright as bold.
std::string colours(const vt::Terminal& t) {
    if (t.colours() == 0) return {};
    constexpr int White = 7, BrightWhite = 15;
    std::string s = t.setab(0);
    if (t.colours() >= 16) return s + t.setaf(BrightWhite);
    return s + t.fixed().bold + t.setaf(White);
}

}  // namespace

std::string tooSmallNotice(int rows, int cols, const vt::Terminal& terminal) {
    std::string out = colours(terminal);
    int row = 1;
    for (const std::string& line : wrapWords(TooSmallText, cols)) {
        if (row > rows) break;
        out += terminal.cup(row++, 1) + line;
    }
    return out;
}

}  // namespace plat
