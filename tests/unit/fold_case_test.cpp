/*
 * Checks upper-casing at its edges: the neighbours of a to z and bytes above 0x7F must come back
 * unchanged.
 */
#include "drill/fold_case.h"

#include <gtest/gtest.h>

#include <string>

TEST(FoldCase, OnlyLettersAToZAreFolded) {
    struct Case {
        std::string in, out;
    } cases[] = {{"paris", "PARIS"},   {"MiXeD 12", "MIXED 12"}, {"`az{", "`AZ{"},
                 {"\x82\x87", "\x82\x87"}, {"", ""},             {"@[", "@["}};
    for (const Case& c : cases) EXPECT_EQ(drill::foldCase(c.in), c.out) << c.in;
}
