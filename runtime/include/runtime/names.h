#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace rt {

// The name with DOS backslashes turned into '/'.
std::string withSlashes(std::string_view name);

// The typed name (code page 437, DOS backslashes) as the file system spells it:
// UTF-8, with '/'.
std::string systemName(std::string_view typed);

// A path cut before its last component: "a/b/c" is {"a/b", "c"}, "c" is {"", "c"},
// "/c" is {"/", "c"} and "a/" is {"a", ""}.
struct PathParts {
    std::string directory;
    std::string last;
};
PathParts splitPath(std::string_view path);

// directory + "/" + name; an empty directory is the current one and gives name alone.
std::string joinPath(std::string_view directory, std::string_view name);

// Equal apart from the case of the letters A to Z (other bytes are compared as they are).
bool sameIgnoringCase(std::string_view a, std::string_view b);

// Listing order: ignoring case first, then by bytes, so that no two names tie.
bool nameLess(std::string_view a, std::string_view b);

// DOS wildcard match ignoring case: '*' any run of characters, '?' exactly one.
// A name without a '.' has an empty extension, which "X.*" and "X." accept as DOS did.
// A leading '.' is an ordinary character, so "*.DTA" also matches ".DTA".
bool wildcardMatch(std::string_view pattern, std::string_view name);

// The path that a typed path (already with '/' and in UTF-8) stands for. A path that exists as typed is
// returned unchanged. Otherwise each directory component that does not exist is replaced by
// the directory of that name ignoring case, and the last component by the entry of that name
// ignoring case, as DOS found "talo.dta" as "TALO.DTA". Entries are compared by the name the
// screen shows for them (SafeFor::NameOnScreen), so a name listed with '?' can be typed as listed. When several entries differ only in
// case, the first in byte order wins, which puts the all-capitals name written under DOS
// first. When nothing matches, the typed component stays, so the caller's open reports it.
std::string findIgnoringCase(const std::string& path);

// The names laid out as the FILES command showed them: cells of 13 characters (room for an
// 8.3 name and a blank), filled left to right, then down. A name that does not fit one cell
// takes as many as it needs and moves to the next line when the rest of the line is too
// short; one longer than a line is cut to the line. Every line has at most screenWidth - 1
// characters, so none wraps. Names show as SafeFor::NameOnScreen gives them. No names give the single line
// "NO FILES MATCH " followed by the pattern.
std::vector<std::string> listingLines(const std::vector<std::string>& names,
                                      std::string_view pattern, int screenWidth);

}  // namespace rt
