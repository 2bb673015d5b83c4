/*
 * Checks the file-name helpers by their results alone: wildcard matching, listing order, path
 * splitting and joining, and the layout of a listing into screen lines. Matching, paths and layout
 * run through tables, with a trace naming the row at fault, so a new case is a new row. Layout is
 * checked twice: with exact lines for chosen names, then with a length limit and an order that
 * must hold for a long mix of names.
 */
#include "runtime/names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace {

TEST(Names, WildcardMatchIgnoresCaseAsDosDid) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    // The rows with \x80 limit case folding to ASCII letters: 0x80 and 0xa0 differ by 0x20, just
    // as A (0x41) and a (0x61) do, yet they must not match.
    const std::vector<Case> cases = {
        {"*.DTA", "TALO.DTA", true},
        {"*.DTA", "talo.dta", true},
        {"*.dta", "Talo.Dta", true},
        {"*.DTA", ".DTA", true},
        {"*.DTA", "TALO.DTA.BAK", false},
        {"*.DTA", "TALODTA", false},
        {"*.DTA", "A.B.DTA", true},
        {"*.DTA", ".TALO.DTA.x1Y2z3", false},
        {"?.DTA", "A.DTA", true},
        {"?.DTA", "AB.DTA", false},
        {"?.DTA", ".DTA", false},
        {"T*O.DTA", "TALO.DTA", true},
        {"T*O.DTA", "TALOX.DTA", false},
        {"*A*A*", "BANANA", true},
        {"*A*A*", "BAN", false},
        {"*.*", "README", true},
        {"READ?E.*", "readme", true},
        {"*.", "README", true},
        {"*.", "README.TXT", false},
        {"*", "", true},
        {"", "", true},
        {"", "A", false},
        {"\x80*", "\x80X", true},
        {"\x80*", "\xa0X", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " / " + c.name);
        EXPECT_EQ(rt::wildcardMatch(c.pattern, c.name), c.matches);
    }
}

TEST(Names, ListingOrderIgnoresCaseThenBytes) {
    std::vector<std::string> names = {"b.dta", "_X.DTA", "a.dta", "A.DTA", "B.DTA", "\xe9.DTA", "1.DTA", "Ab.DTA"};
    // Folding goes to upper case: _ (0x5f) sorts after B (0x42), where lower case would put it
    // before b (0x62). Names that fold alike are ordered by their bytes, A before a. 0xe9 comes
    // last, so bytes compare as unsigned.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return rt::nameLess(a, b); });
    EXPECT_EQ(names, (std::vector<std::string>{"1.DTA", "A.DTA", "a.dta", "Ab.DTA", "B.DTA", "b.dta", "_X.DTA", "\xe9.DTA"}));
    // std::sort needs a strict order, in which no name comes before itself.
    EXPECT_FALSE(rt::nameLess("A", "A"));
}

TEST(Names, PathsSplitAndJoin) {
    struct Case {
        const char* path;
        const char* directory;
        const char* last;
    };
    // The root keeps its slash as the directory; other directories lose the slash before the last
    // part. A path ending in a slash has an empty last part.
    const std::vector<Case> cases = {
        {"TALO.DTA", "", "TALO.DTA"}, {"a/b/c", "a/b", "c"}, {"/c", "/", "c"},
        {"a/", "a", ""},              {"/", "/", ""},        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const rt::PathParts parts = rt::splitPath(c.path);
        EXPECT_EQ(parts.directory, c.directory);
        EXPECT_EQ(parts.last, c.last);
    }
    EXPECT_EQ(rt::joinPath("", "X"), "X");
    EXPECT_EQ(rt::joinPath("/", "X"), "/X");
    EXPECT_EQ(rt::joinPath("a", "X"), "a/X");
    EXPECT_EQ(rt::joinPath("a/", "X"), "a/X");
    EXPECT_EQ(rt::withSlashes("C:\\SUB\\TALO.DTA"), "C:/SUB/TALO.DTA");
}

// A cell is 13 columns, and a line holds at most width - 1 characters: 79 / 13 gives 6 cells, 39 /
// 13 gives 3. A name needs a blank after it, so 13 characters take 14 columns and thus two cells.
TEST(Names, ListingLinesFillColumnsThatNeverWrap) {
    const std::string long20 = "ABCDEFGHIJKLMNOP.DTA";           // 20 characters: two cells
    const std::string long30 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ.DTA";  // 30: three cells, a whole 40-column line
    const std::string long50(50, 'L');
    struct Case {
        const char* what;
        std::vector<std::string> names;
        int width;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"none", {}, 80, {"NO FILES MATCH *.DTA"}},
        {"few", {"A.DTA", "TALO.DTA"}, 80, {"A.DTA        TALO.DTA"}},
        {"a full 8.3 name keeps a blank after it",
         {"ABCDEFGH.DTA", "B.DTA"}, 80, {"ABCDEFGH.DTA B.DTA"}},
        {"six cells at 80 columns, then down",
         {"1.DTA", "2.DTA", "3.DTA", "4.DTA", "5.DTA", "6.DTA", "7.DTA"}, 80,
         {"1.DTA        2.DTA        3.DTA        4.DTA        5.DTA        6.DTA", "7.DTA"}},
        {"three cells at 40 columns",
         {"1.DTA", "2.DTA", "3.DTA", "4.DTA", "5.DTA", "6.DTA", "7.DTA"}, 40,
         {"1.DTA        2.DTA        3.DTA", "4.DTA        5.DTA        6.DTA", "7.DTA"}},
        {"a 13-character name takes two cells",
         {"ABCDEFGHI.DTA", "B.DTA", "C.DTA"}, 40, {"ABCDEFGHI.DTA             B.DTA", "C.DTA"}},
        {"a long name moves down when the rest of the line is short",
         {"A.DTA", "B.DTA", long20, "C.DTA"}, 40, {"A.DTA        B.DTA", long20 + "      C.DTA"}},
        {"a name as long as the line stands alone", {"A.DTA", long30, "B.DTA"}, 40, {"A.DTA", long30, "B.DTA"}},
        {"a name longer than the line is cut", {long50, "A.DTA"}, 40, {std::string(39, 'L'), "A.DTA"}},
        {"control characters show as ?", {"A\nB.DTA", "C\x7f.DTA"}, 80, {"A?B.DTA      C?.DTA"}},
        {"a narrow screen still gives lines", {"ABCDEFGH.DTA", "B.DTA"}, 10, {"ABCDEFGH.", "B.DTA"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto lines = rt::listingLines(c.names, "*.DTA", c.width);
        EXPECT_EQ(lines, c.lines);
        // The last column stays free. At width 10 that leaves 9 characters, so ABCDEFGH.DTA is cut
        // to ABCDEFGH. and still gets a line, though not even one cell fits.
        for (const std::string& line : lines) EXPECT_LE(line.size(), static_cast<std::size_t>(c.width - 1)) << line;
    }
}

TEST(Names, ListingLinesStayWithinTheWidthForAnyMix) {
    std::vector<std::string> names;
    // Lengths 1, 4, 7 and so on up to 100 give 34 names, some longer than either line. The letter
    // changes from one name to the next, so a swap or a loss shows in the comparison.
    for (std::size_t length = 1; length <= 100; length += 3)
        names.push_back(std::string(length, static_cast<char>('A' + names.size() % 26)));
    for (int width : {40, 80}) {
        SCOPED_TRACE(width);
        std::vector<std::string> shown;
        for (const std::string& line : rt::listingLines(names, "*", width)) {
            EXPECT_LE(line.size(), static_cast<std::size_t>(width - 1)) << line;
            // Splitting at blanks gives the names back only because none of them contains a blank.
            std::istringstream words(line);
            for (std::string word; words >> word;) shown.push_back(word);
        }
        // Every name appears once, in order, cut to the line at most.
        std::vector<std::string> expected;
        for (const std::string& name : names) expected.push_back(name.substr(0, static_cast<std::size_t>(width - 1)));
        EXPECT_EQ(shown, expected);
    }
}

}  // namespace
