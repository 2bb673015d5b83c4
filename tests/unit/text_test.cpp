/*
 * Tables of input and expected result pin down how text becomes a number, how a number is rounded
 * and printed, how an item is taken from an input line and how a character is repeated. The
 * functions are called directly and share no state between tests. Only the locale test changes the
 * process, through LOCPATH and setlocale, and it undoes both before it asserts anything.
 */
#include "runtime/text.h"

#include <gtest/gtest.h>

#include "support/ci.h"
#include "support/test_locale.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "runtime/errors.h"

namespace {

constexpr double Inf = std::numeric_limits<double>::infinity();

struct ValueCase { std::string text; double value; };

// Reading stops at the first character that cannot go on the number: "12 3.4 5.6" drops its
// blanks, gives 123.45 and ends at the second point. An exponent without digits counts for
// nothing, so "1e+" is 1. Range is judged on the whole number: "0.00001e310" is 1e305, although
// 1e310 alone would be infinite.
const std::vector<ValueCase> valueCases = {
    {"3 apples", 3}, {"2.4", 2.4}, {"1q", 1}, {"q", 0}, {"-2", -2}, {".5", 0.5},
    {"1e3", 1000}, {"1D2", 100}, {"1d-2", 0.01}, {"2E+1", 20}, {"1e", 1}, {"1e+", 1},
    {"1E-", 1}, {"1ex", 1}, {"  7.0000001", 7.0000001}, {"+", 0}, {"-", 0}, {".", 0},
    {"-.e1", 0}, {"", 0}, {"   ", 0}, {"e5", 0}, {"+5", 5}, {"\t5", 5}, {"007", 7},
    {"5.", 5}, {"-.25x", -0.25}, {"1.5.5", 1.5}, {"1E2.5", 100}, {"1e2e3", 100},
    {"1,5", 1}, {"--1", 0}, {"+-1", 0}, {"0x10", 0},
    // Blanks, tabs and line feeds are passed over inside the number too.
    {"1 2", 12}, {"6 7", 67}, {" 1 2", 12}, {"12 3.4 5.6", 123.45}, {"- 1", -1},
    {"+ - 1", 0}, {"1 e 2", 100}, {"1e - 2", 0.01}, {"1\t2\n3", 123}, {"1 , 2", 1},
    {"3 apples 4", 3}, {"2 .4", 2.4},
    {"123456789012345678901234567890", 123456789012345678901234567890.0},
    {"0.000000000000000000000000000001e30", 1},
    {"1e308", 1e308}, {"1e400", Inf}, {"-1e400", -Inf}, {"1e99999999999999999999", Inf},
    {"0.00001e310", 1e305}, {"1e-400", 0}, {"-1e-400", 0}, {"0e99999", 0},
    {"1000e-310", 1e-307},
};

TEST(ValueOfText, LongestLeadingNumber) {
    for (const auto& c : valueCases)
        EXPECT_EQ(rt::valueOfText(c.text), c.value) << '"' << c.text << '"';
}

// The table above cannot show this, because -0.0 == 0.0 holds; only the sign bit tells them apart.
TEST(ValueOfText, ZeroIsNeverNegative) {
    for (const char* text : {"-0", "-0.000", "-0e5", "-1e-400"})
        EXPECT_FALSE(std::signbit(rt::valueOfText(text))) << text;
}

// A locale whose decimal point is a comma must not change what is read or printed.
TEST(ValueOfText, IgnoresTheLocaleDecimalPoint) {
    const std::string dir = testing_support::builtLocale("de_DE", "UTF-8", "de_DE.UTF-8");
    if (dir.empty()) SKIP_UNLESS_CI("localedef cannot build de_DE (Debian package: locales)");
    setenv("LOCPATH", dir.c_str(), 1);
    // The decimal point is checked too, as the test would prove nothing in a locale that still
    // uses a dot.
    const bool active = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr &&
                        std::localeconv()->decimal_point[0] == ',';
    // Results are only collected while the comma locale is on. A failing ASSERT returns at once
    // and would leave that locale to the tests that follow.
    std::vector<std::pair<std::string, double>> seen;
    std::string printed;
    if (active) {
        for (const char* t : {"2.5", "2,5", "1e3"}) seen.emplace_back(t, rt::valueOfText(t));
        printed = rt::numberStyle(2.5f);
    }
    std::setlocale(LC_ALL, "C");
    unsetenv("LOCPATH");
    ASSERT_TRUE(active) << "the comma locale did not take effect";
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, double>>{
                        {"2.5", 2.5}, {"2,5", 2}, {"1e3", 1000}}));
    EXPECT_EQ(printed, " 2.5 ");
}

TEST(RoundNumber, HalvesAwayFromZero) {
    struct Case { float in, out; };
    // Adding 0.5 in float and cutting off would fail twice here: 0.49999997 would become 1, and
    // 8388609, where floats are 1 apart, would become 8388610.
    const std::vector<Case> cases = {
        {2.5f, 3}, {-2.5f, -3}, {0.5f, 1}, {-0.5f, -1}, {1.5f, 2}, {0.49999997f, 0},
        {-0.49999997f, 0}, {3.7f, 4}, {-3.7f, -4}, {3.2f, 3}, {0, 0}, {8388609.f, 8388609.f},
        {1e30f, 1e30f},
    };
    for (const auto& c : cases) EXPECT_EQ(rt::roundNumber(c.in), c.out) << c.in;
}

TEST(NumberStyle, AsPrintShowsIt) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case { float v; std::string text; };
    // At most seven digits are shown, with a blank in place of a plus sign. Whole numbers go over
    // to an exponent at 10000000. Small ones stay plain while seven decimals hold them: .0000123
    // fits, but 0.00001234 needs eight and becomes 1.234E-05.
    const std::vector<Case> cases = {
        {5, " 5 "}, {-5, "-5 "}, {0, " 0 "}, {-0.0f, " 0 "}, {999, " 999 "}, {10, " 10 "},
        {100, " 100 "}, {1000000, " 1000000 "}, {9999999, " 9999999 "}, {-9999999, "-9999999 "},
        {10000000, " 1E+07 "}, {-10000000, "-1E+07 "}, {12345678, " 1.234568E+07 "},
        {16777216, " 1.677722E+07 "}, {3.4e38f, " 3.4E+38 "},
        {2.5f, " 2.5 "}, {0.5f, " .5 "}, {-0.25f, "-.25 "}, {0.1f, " .1 "}, {2.4f, " 2.4 "},
        {1.0f / 3, " .3333333 "}, {2.0f / 3, " .6666667 "}, {-2.0f / 3, "-.6666667 "},
        {123.456f, " 123.456 "}, {99999.99f, " 99999.99 "}, {1234567.5f, " 1234568 "},
        {9.9999999f, " 10 "}, {7.0000001f, " 7 "},
        {0.001f, " .001 "}, {0.0000123f, " .0000123 "}, {1e-7f, " .0000001 "},
        {0.00001234f, " 1.234E-05 "}, {1.5e-7f, " 1.5E-07 "}, {1e-8f, " 1E-08 "},
        {-1e-8f, "-1E-08 "}, {1e-20f, " 1E-20 "},
        {inf, " INF "}, {-inf, "-INF "}, {std::nanf(""), " NAN "},
    };
    for (const auto& c : cases) EXPECT_EQ(rt::numberStyle(c.v), c.text) << c.v;
}

TEST(ItemFromLine, InputItemRules) {
    struct Case { std::string line, item; };
    // Without quotes the item ends at the comma and loses the blanks around it. An opening quote
    // keeps blanks and commas up to the closing one, or to the end of the line if there is none; a
    // quote further in is an ordinary character.
    const std::vector<Case> cases = {
        {"  e ", "e"}, {"a,b", "a"}, {"\" a,b \" x", " a,b "}, {"\"abc", "abc"}, {"", ""},
        {"   ", ""}, {"x y ", "x y"}, {"a , b", "a"}, {",x", ""}, {"  ,x", ""},
        {"\"\"", ""}, {"  \"\",x", ""}, {"\"a\"b", "a"}, {"\"abc  ", "abc  "},
        {"ab\"c\"", "ab\"c\""}, {"\x82t\xE9 ", "\x82t\xE9"}, {"\"a\" ,b", "a"},
    };
    for (const auto& c : cases) EXPECT_EQ(rt::itemFromLine(c.line), c.item) << c.line;
}

TEST(Repeated, StringOfOneCharacterOrIllegal) {
    struct Case {
        int n;
        std::uint8_t c;
        std::optional<std::string> result;  // nullopt: IllegalFunctionCall
    };
    const std::vector<Case> cases = {
        {3, 'x', "xxx"}, {0, 'x', ""}, {2, 219, "\xDB\xDB"}, {-1, 'x', std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        if (c.result) {
            EXPECT_EQ(rt::repeated(c.n, c.c), *c.result);
            continue;
        }
        try {
            const std::string r = rt::repeated(c.n, c.c);
            // Reached only if nothing was thrown; without it a call that wrongly succeeds would
            // pass unnoticed.
            ADD_FAILURE() << "returned \"" << r << "\" instead of failing";
        } catch (const rt::RuntimeError& e) {
            EXPECT_EQ(e.number(), rt::err::IllegalFunctionCall);
        }
    }
}

}  // namespace
