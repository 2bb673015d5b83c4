// valueOfText against a reference reader built on strtod, and numberStyle read
// back: the text shows the number to seven digits, a whole number exactly.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "support.h"
#include "runtime/text.h"

namespace {

constexpr std::size_t MaxBytes = 400;

bool digit(char c) { return c >= '0' && c <= '9'; }

// VAL as BASIC reads it: blanks, tabs and line feeds passed over anywhere,
// sign, digits with one point, an exponent after E or D only with a digit;
// strtod gives the value.
double referenceValue(std::string_view text) {
    std::string s;
    std::remove_copy_if(text.begin(), text.end(), std::back_inserter(s),
                        [](char c) { return c == ' ' || c == '\t' || c == '\n'; });
    std::size_t i = 0;
    std::string number;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) number += s[i++];
    bool anyDigit = false;
    for (; i < s.size() && digit(s[i]); ++i) number += s[i], anyDigit = true;
    if (i < s.size() && s[i] == '.') {
        number += s[i++];
        for (; i < s.size() && digit(s[i]); ++i) number += s[i], anyDigit = true;
    }
    if (!anyDigit) return 0.0;
    if (i < s.size() && std::string_view("EeDd").find(s[i]) != std::string_view::npos) {
        std::size_t j = i + 1;
        std::string exponent = "e";
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) exponent += s[j++];
        if (j < s.size() && digit(s[j])) {
            for (; j < s.size() && digit(s[j]); ++j) exponent += s[j];
            number += exponent;
        }
    }
    return std::strtod(number.c_str(), nullptr);
}

std::string number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", v);
    return buf;
}

void checkShown(float v) {
    const std::string shown = rt::numberStyle(v);
    const std::string detail = number(v) + " shown as '" + shown + "'";
    if (shown.size() < 3 || (shown.front() != ' ' && shown.front() != '-') || shown.back() != ' ' ||
        shown.find(' ', 1) != shown.size() - 1)
        fuzz::fail("number style: sign or blank, the number, one blank", detail);
    if (!std::isfinite(v)) return;
    if ((shown.front() == '-') != (v < 0)) fuzz::fail("the sign shows", detail);
    const double back = rt::valueOfText(shown);
    // Seven significant digits: within half a unit of the seventh.
    if (std::fabs(back - static_cast<double>(v)) > 5.0000001e-7 * std::fabs(static_cast<double>(v)))
        fuzz::fail("the shown number reads back", detail + " read as " + number(back));
    if (v == std::trunc(v) && std::fabs(v) <= 9999999.0f) {
        const std::string whole = std::to_string(static_cast<long>(std::fabs(v)));
        if (shown != std::string(1, shown.front()) + whole + " ")
            fuzz::fail("a whole number shows as its digits", detail);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::bytes(data, std::min(size, MaxBytes));
    const double value = rt::valueOfText(text);
    const double want = referenceValue(text);
    if (!(value == want))
        fuzz::fail("valueOfText matches the reference",
                   "'" + fuzz::escaped(text) + "' gives " + number(value) + ", not " + number(want));
    if (value == 0.0 && std::signbit(value)) fuzz::fail("never a negative zero", fuzz::escaped(text));

    checkShown(static_cast<float>(value));
    if (size >= sizeof(float)) {
        float raw;
        std::memcpy(&raw, data, sizeof raw);
        checkShown(raw);
    }
    return 0;
}
