#pragma once
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace testing_support {

// A word as `pdftotext -bbox` places it on the page, in points.
struct PdfWord {
    std::string text;
    double xMin, yMin, xMax, yMax;
};

inline std::vector<PdfWord> pdfWords(const std::string& bboxHtml) {
    static const std::regex word(
        R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
    std::vector<PdfWord> words;
    for (auto it = std::sregex_iterator(bboxHtml.begin(), bboxHtml.end(), word); it != std::sregex_iterator(); ++it) {
        const auto& m = *it;
        words.push_back({m[5].str(), std::stod(m[1].str()), std::stod(m[2].str()), std::stod(m[3].str()),
                         std::stod(m[4].str())});
    }
    return words;
}

// A page as `pdftotext -bbox` gives it: its size and its words, in points.
struct PdfPage {
    double width, height;
    std::vector<PdfWord> words;
};

inline std::vector<PdfPage> pdfPages(const std::string& bboxHtml) {
    static const std::regex page(R"re(<page width="([0-9.]+)" height="([0-9.]+)">)re");
    std::vector<PdfPage> pages;
    for (auto it = std::sregex_iterator(bboxHtml.begin(), bboxHtml.end(), page); it != std::sregex_iterator(); ++it) {
        const auto& m = *it;
        const std::size_t start = static_cast<std::size_t>(m.position(0) + m.length(0));
        const std::string body = bboxHtml.substr(start, bboxHtml.find("</page>", start) - start);
        pages.push_back({std::stod(m[1].str()), std::stod(m[2].str()), pdfWords(body)});
    }
    return pages;
}

// Where each printed line runs from and to, top to bottom: the words that
// share a top edge make one line.
struct PdfLine {
    double top, left, right;
};

inline std::vector<PdfLine> pdfLines(const std::vector<PdfWord>& words) {
    std::map<long, PdfLine> byTop;
    for (const auto& w : words) {
        const long key = static_cast<long>(w.yMin * 100 + 0.5);
        auto [it, fresh] = byTop.try_emplace(key, PdfLine{w.yMin, w.xMin, w.xMax});
        if (!fresh) {
            it->second.left = std::min(it->second.left, w.xMin);
            it->second.right = std::max(it->second.right, w.xMax);
        }
    }
    std::vector<PdfLine> lines;
    for (const auto& [key, line] : byTop) lines.push_back(line);
    return lines;
}

}  // namespace testing_support
