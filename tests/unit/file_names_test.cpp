/*
 * Checks the two rules that complete a typed answer into a data file name, one for loading and one
 * for saving. A test passes a rule and a table of answers to check(), which calls the rule once
 * per row and compares the outcome with the expected name or refusal. The failure texts quote the
 * answer, which identifies the row.
 */
#include <gtest/gtest.h>

#include "drill/file_names.h"

using drill::completeLoadName;
using drill::completeSaveName;

namespace {

struct Case {
    const char* answer;
    const char* name;  // nullptr: refused as too long
};

void check(drill::CompletedName (*rule)(std::string_view), const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        drill::CompletedName n = rule(c.answer);
        if (c.name == nullptr) {
            EXPECT_TRUE(n.tooLong) << "answer [" << c.answer << "] gave " << n.name;
        } else {
            EXPECT_FALSE(n.tooLong) << "answer [" << c.answer << "]";
            EXPECT_EQ(n.name, c.name) << "answer [" << c.answer << "]";
        }
    }
}

}  // namespace

// An ending of exactly .DTA or .dta is kept, while mixed case such as .Dta gets a second
// extension. Without such an ending ten characters pass and eleven are refused, yet the 17
// characters of ABCDEFGHIJKLM.DTA pass.
TEST(LoadNameRule, TypedAnswers) {
    check(completeLoadName, {
                                {"", "TALO.DTA"},
                                {"X", "TALO.DTA"},
                                {"MYSET", "MYSET.DTA"},
                                {"myset.dta", "myset.dta"},
                                {"MYSET.TXT", "MYSET.TXT.DTA"},
                                {"MYSET.Dta", "MYSET.Dta.DTA"},
                                {"ABCDEFGHIJ", "ABCDEFGHIJ.DTA"},
                                {"ABCDEFGHIJK", nullptr},
                                {"ABCDEFGHIJKLM.DTA", "ABCDEFGHIJKLM.DTA"},
                                {".DTA", ".DTA"},
                                {"TA", "TA.DTA"},
                                {"DTA", "DTA.DTA"},
                                {"A:\\SUB\\X.DTA", "A:\\SUB\\X.DTA"},
                            });
}

// Unlike loading, a foreign extension is cut at the first dot, so A.B.C becomes A.DTA. Eight
// characters before .DTA pass and nine are refused.
TEST(SaveNameRule, TypedAnswers) {
    check(completeSaveName, {
                                {"", "TALO.DTA"},
                                {"X", "TALO.DTA"},
                                {"MYSET", "MYSET.DTA"},
                                {"MYSET.TXT", "MYSET.DTA"},
                                {"MYSET.Dta", "MYSET.DTA"},
                                {"myset.dta", "myset.dta"},
                                {"A.B.C", "A.DTA"},
                                {".X", ".DTA"},
                                {"ABCDEFGH", "ABCDEFGH.DTA"},
                                {"ABCDEFGHI", nullptr},
                                {"ABCDEFGH.TXT", nullptr},
                                {"ABCDEFGHI.DTA", nullptr},
                                {"ABCDEFG.TXT", "ABCDEFG.DTA"},
                                {"ABCDEFGH.DTA", "ABCDEFGH.DTA"},
                                {"AB", "AB.DTA"},
                            });
}
