/*
 * Turns typed DOS names into paths, matches wildcards and lays out the listing of names.
 * findIgnoringCase takes a path as it stands if it exists, and only otherwise reads directories,
 * through directoryIgnoringCase and entryIgnoringCase. The comparisons, the sort order and the
 * wildcards share upper, so they agree on which letters are equal. A component that is not found
 * stays as typed and is not reported here.
 */
#include "runtime/names.h"

#include <algorithm>
#include <optional>

#include <dirent.h>
#include <sys/stat.h>

#include "text/encoding.h"
#include "text/safe_text.h"

namespace rt {

namespace {

using plat::SafeFor;
using plat::safeText;

constexpr int CellWidth = 13;

// Does not depend on the locale, and leaves the bytes of multibyte UTF-8 characters as they are.
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// A '*' first takes nothing; on a mismatch the latest one takes one more character and matching
// resumes behind it. With "*AB" and "AAB", 'B' fails on the second 'A', the star then takes the
// first 'A', and "AB" fits the rest. Going back to the latest star is enough, as a longer run for
// an earlier one gains nothing.
bool globMatch(std::string_view pattern, std::string_view name) {
    constexpr auto None = std::string_view::npos;
    std::size_t p = 0, n = 0, starAt = None, starName = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starAt = p++;
            starName = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || upper(pattern[p]) == upper(name[n]))) {
            ++p;
            ++n;
        } else if (starAt != None) {
            p = starAt + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

// lstat does not follow links, so a dangling link counts as existing and keeps its typed name.
bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

bool isDirectory(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The entry of directory equal to name ignoring case; of several, the first in byte order.
std::optional<std::string> entryIgnoringCase(const std::string& directory, std::string_view name,
                                             bool directoriesOnly) {
    DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
    if (!dir) return std::nullopt;
    // Entries are matched by the name the screen shows for them.
    const std::string wanted = safeText(name, SafeFor::NameOnScreen);
    std::optional<std::string> best;
    // Entries come in no fixed order, so the scan runs to the end and keeps the lowest name: of
    // "Talo.dta" and "TALO.DTA" the second, as 'A' sorts before 'a'.
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view candidate = entry->d_name;
        if (!sameIgnoringCase(safeText(candidate, SafeFor::NameOnScreen), wanted) || (best && candidate >= *best))
            continue;
        if (directoriesOnly && !isDirectory(joinPath(directory, candidate))) continue;
        best = std::string(candidate);
    }
    ::closedir(dir);
    return best;
}

// directory must not be empty, since its first character is read. Each part is looked up in the
// path found so far, so a corrected parent is used for the parts below it. Doubled slashes drop
// out as empty parts.
std::string directoryIgnoringCase(const std::string& directory) {
    std::string found = directory.front() == '/' ? "/" : "";
    std::size_t start = 0;
    while (start < directory.size()) {
        std::size_t end = directory.find('/', start);
        if (end == std::string::npos) end = directory.size();
        const std::string_view part(directory.data() + start, end - start);
        if (!part.empty()) {
            std::string next = joinPath(found, part);
            if (part != "." && part != ".." && !exists(next)) {
                if (auto entry = entryIgnoringCase(found, part, true)) next = joinPath(found, *entry);
            }
            found = std::move(next);
        }
        start = end + 1;
    }
    return found;
}

}  // namespace

std::string withSlashes(std::string_view name) {
    std::string path(name);
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

std::string systemName(std::string_view typed) { return plat::cp437TextToUtf8(withSlashes(typed)); }

PathParts splitPath(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return {"", std::string(path)};
    // Without the case for 0, "/c" would get an empty directory, which joinPath takes as the
    // current one.
    return {slash == 0 ? "/" : std::string(path.substr(0, slash)), std::string(path.substr(slash + 1))};
}

std::string joinPath(std::string_view directory, std::string_view name) {
    std::string path(directory);
    if (!path.empty() && path.back() != '/') path += '/';
    path += name;
    return path;
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return upper(x) == upper(y); });
}

bool nameLess(std::string_view a, std::string_view b) {
    // Compared as unsigned, so that bytes above 127 sort after ASCII even where char is signed.
    const auto byByte = [](char x, char y) {
        return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    };
    const auto ignoringCase = [&](char x, char y) { return byByte(upper(x), upper(y)); };
    if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), ignoringCase)) return true;
    if (std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), ignoringCase)) return false;
    // Reached only by names equal ignoring case: "A.DTA" then comes before "a.dta".
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), byByte);
}

bool wildcardMatch(std::string_view pattern, std::string_view name) {
    if (globMatch(pattern, name)) return true;
    if (name.find('.') != std::string_view::npos) return false;
    // "X.*" fails on the name "X" for want of a point, so "X" is tried alone; likewise "*.*"
    // becomes "*" and takes names without a point.
    if (pattern.ends_with(".*")) return globMatch(pattern.substr(0, pattern.size() - 2), name);
    if (pattern.ends_with('.')) return globMatch(pattern.substr(0, pattern.size() - 1), name);
    return false;
}

std::string findIgnoringCase(const std::string& path) {
    if (path.empty() || exists(path)) return path;
    const PathParts parts = splitPath(path);
    std::string directory = parts.directory;
    if (!directory.empty() && !exists(directory)) directory = directoryIgnoringCase(directory);
    std::string found = joinPath(directory, parts.last);
    // With the directory's case put right, the last component may exist as typed, which spares
    // reading the directory.
    if (parts.last.empty() || exists(found)) return found;
    if (auto entry = entryIgnoringCase(directory, parts.last, false)) return joinPath(directory, *entry);
    return found;
}

std::vector<std::string> listingLines(const std::vector<std::string>& names,
                                      std::string_view pattern, int screenWidth) {
    const std::size_t lineMax = static_cast<std::size_t>(std::max(1, screenWidth - 1));
    // 80 columns give 6 cells (78 characters) and 40 give 3 (39), both within lineMax.
    const std::size_t cells = static_cast<std::size_t>(std::max(1, screenWidth / CellWidth));
    std::vector<std::string> lines;
    if (names.empty()) {
        lines.push_back(safeText("NO FILES MATCH " + std::string(pattern), SafeFor::Screen).substr(0, lineMax));
        return lines;
    }
    std::string line;
    std::size_t used = 0;
    for (const std::string& name : names) {
        const std::string shown = safeText(name, SafeFor::NameOnScreen).substr(0, lineMax);
        // Cells for the name and at least one blank after it.
        const std::size_t span = std::min(cells, (shown.size() + CellWidth) / CellWidth);
        // span is at most cells, so this happens only with something on the line and adds no empty
        // one.
        if (used + span > cells) {
            lines.push_back(line);
            line.clear();
            used = 0;
        }
        // Padding comes just before the next name, so it leaves no blanks at the end of a line.
        line.resize(used * CellWidth, ' ');
        line += shown;
        used += span;
        if (used == cells) {
            lines.push_back(line);
            line.clear();
            used = 0;
        }
    }
    if (used > 0) lines.push_back(line);
    return lines;
}

}  // namespace rt
