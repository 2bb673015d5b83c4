#include "drill/report_lines.h"

namespace drill {

std::vector<std::string> reportLines(std::string_view message, int width) {
    const auto w = static_cast<std::size_t>(width < 1 ? 1 : width);
    std::vector<std::string> lines;
    while (message.size() > w) {
        // A blank just past the line lets the whole line fit.
        const std::size_t blank = message.rfind(' ', w);
        const bool atBlank = blank != std::string_view::npos && blank > 0;
        const std::size_t cut = atBlank ? blank : w;
        lines.emplace_back(message.substr(0, cut));
        message.remove_prefix(atBlank ? cut + 1 : cut);
    }
    lines.emplace_back(message);
    return lines;
}

}  // namespace drill
