// The two name rules and the file listing. Input: the typed answer (also the
// listing's pattern), then one directory entry per line.
// - a completed name is the default, or ends in .DTA/.dta within its rule's width;
// - every listing line fits the screen less one column and holds no control byte;
// - every name shows in the listing, in order, at the start of a cell;
// - the DOS wildcard match agrees with a plain reference match.
#include <algorithm>
#include <string>
#include <vector>

#include "drill/file_names.h"
#include "support.h"
#include "runtime/names.h"
#include "text/safe_text.h"

namespace {

constexpr std::size_t MaxBytes = 2048;
constexpr std::size_t Cell = 13;

bool endsInDta(std::string_view s) { return s.ends_with(".DTA") || s.ends_with(".dta"); }

void checkRule(const drill::CompletedName& n, std::string_view answer, std::size_t width, const char* rule) {
    const std::string detail = std::string(rule) + " '" + fuzz::escaped(answer) + "' -> '" + fuzz::escaped(n.name) + "'";
    if (answer.size() < 2) {
        if (n.name != drill::DefaultFile || n.tooLong) fuzz::fail("a short answer is the default", detail);
        return;
    }
    if (!endsInDta(n.name)) fuzz::fail("a completed name ends in .DTA or .dta", detail);
    const bool asTyped = n.name == answer;
    if (!n.tooLong && n.name.size() > width && !(asTyped && width == 14))
        fuzz::fail("an accepted name fits the rule's width", detail);
    if (n.tooLong && n.name.size() <= width) fuzz::fail("only a name over the width is refused", detail);
}

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// '*' and '?' over the whole name, ignoring the case of A to Z; by dynamic programming.
bool referenceMatch(std::string_view p, std::string_view n) {
    std::vector<char> row(n.size() + 1, 0), next(n.size() + 1);
    row[0] = 1;
    for (char pc : p) {
        std::fill(next.begin(), next.end(), 0);
        for (std::size_t j = 0; j <= n.size(); ++j) {
            if (pc == '*') next[j] = row[j] || (j > 0 && next[j - 1]);
            else if (j > 0) next[j] = row[j - 1] && (pc == '?' || upper(pc) == upper(n[j - 1]));
        }
        row.swap(next);
    }
    return row[n.size()];
}

void checkListing(const std::vector<std::string>& names, std::string_view pattern, int screenWidth) {
    const auto lines = rt::listingLines(names, pattern, screenWidth);
    const std::string detail = "width " + std::to_string(screenWidth);
    for (const std::string& line : lines) {
        if (line.size() > static_cast<std::size_t>(screenWidth - 1)) fuzz::fail("a listing line fits", detail);
        for (char c : line) {
            const auto b = static_cast<unsigned char>(c);
            if (b < 32 || b == 127) fuzz::fail("no control byte in the listing", detail);
        }
    }
    std::size_t line = 0, column = 0;
    for (const std::string& name : names) {
        // As the screen shows a file system name: in code page 437, '?' for
        // what it cannot show.
        const std::string shown =
            plat::safeText(name, plat::SafeFor::NameOnScreen).substr(0, static_cast<std::size_t>(screenWidth - 1));
        bool found = false;
        for (; line < lines.size() && !found; ++line, column = 0) {
            for (; column < lines[line].size(); column += Cell) {
                if (lines[line].compare(column, shown.size(), shown) == 0) {
                    column = (column + shown.size()) / Cell * Cell + Cell;  // a blank after it
                    found = true;
                    break;
                }
            }
            if (found) break;
        }
        if (!found) fuzz::fail("every name shows in order", detail + " '" + fuzz::escaped(name) + "'");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = fuzz::fields(fuzz::bytes(data, std::min(size, MaxBytes)));
    const std::string_view answer = parts.front();
    checkRule(drill::completeLoadName(answer), answer, 14, "load");
    checkRule(drill::completeSaveName(answer), answer, 12, "save");

    std::vector<std::string> names;
    for (std::size_t i = 1; i < parts.size(); ++i) {
        if (parts[i].empty()) continue;  // no directory entry is
        const std::string name(parts[i]);
        names.push_back(name);
        const bool matches = rt::wildcardMatch(answer, name);
        if (referenceMatch(answer, name) && !matches) fuzz::fail("a plain match is a match", fuzz::escaped(name));
        if (matches && name.find('.') != std::string::npos && !referenceMatch(answer, name))
            fuzz::fail("a name with a dot matches only plainly", fuzz::escaped(name));
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return rt::nameLess(a, b); });
    for (int width : {40, 80}) checkListing(names, answer, width);
    return 0;
}
