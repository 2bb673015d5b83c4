#include "runtime/text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "runtime/errors.h"

namespace rt {
namespace {

[[noreturn]] void illegal(const char* function, const char* why) {
    throw RuntimeError(err::IllegalFunctionCall,
                       std::string("Illegal function call: ") + function + " " + why);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

double valueOfText(std::string_view typed) {
    // Blanks count nowhere, in the number or before it: "1 2" is 12.
    std::string kept;
    for (char c : typed)
        if (c != ' ' && c != '\t' && c != '\n') kept += c;
    const std::string_view s = kept;
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';

    const std::size_t mantissaStart = i;
    std::size_t intDigits = 0, fracDigits = 0;
    while (i < s.size() && isDigit(s[i])) ++i, ++intDigits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && isDigit(s[i])) ++i, ++fracDigits;
    }
    if (intDigits + fracDigits == 0) return 0.0;
    const std::string_view mantissa = s.substr(mantissaStart, i - mantissaStart);

    // The exponent counts only with at least one digit: "1e" and "1e+" are 1.
    long long exponent = 0;
    if (i < s.size() && (s[i] == 'E' || s[i] == 'e' || s[i] == 'D' || s[i] == 'd')) {
        std::size_t j = i + 1;
        bool expNegative = false;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) expNegative = s[j++] == '-';
        if (j < s.size() && isDigit(s[j])) {
            constexpr long long Cap = 1'000'000'000;  // far past any double's range
            for (; j < s.size() && isDigit(s[j]); ++j)
                exponent = std::min(Cap, exponent * 10 + (s[j] - '0'));
            if (expNegative) exponent = -exponent;
        }
    }

    // The digits alone, the point moved into the exponent: strtod then reads
    // them the same under any LC_NUMERIC.
    std::string text(mantissa.substr(0, intDigits));
    text += mantissa.substr(mantissa.size() - fracDigits);
    text += 'e';
    text += std::to_string(exponent - static_cast<long long>(fracDigits));
    // Past the range strtod gives infinity or zero; a subnormal it keeps.
    const double value = std::strtod(text.c_str(), nullptr);
    if (value == 0.0) return 0.0;  // never a negative zero
    return negative ? -value : value;
}

// Half away from zero, as std::round, without the maths library: the
// fraction v - trunc(v) of a float below 2^23 is exact.
float roundNumber(float v) {
    if (!(std::fabs(v) < 8388608.0f)) return v;  // whole already, or NaN
    const float whole = static_cast<float>(static_cast<std::int32_t>(v));
    const float fraction = v - whole;
    if (fraction >= 0.5f) return whole + 1.0f;
    if (fraction <= -0.5f) return whole - 1.0f;
    return whole == 0.0f ? std::copysign(0.0f, v) : whole;
}

// Seven significant digits, correctly rounded, trailing zeros dropped. Plain
// digits while they take at most seven places (up to 9999999, down to
// .0000001); otherwise an exponent of at least two digits: 1E+07, 1.5E-07.
// Non-finite values, which BASIC never holds, show as INF and NAN.
std::string numberStyle(float v) {
    if (std::isnan(v)) return " NAN ";
    std::string out(1, std::signbit(v) && v != 0.0f ? '-' : ' ');
    if (std::isinf(v)) return out + "INF ";
    if (v == 0.0f) return " 0 ";

    // glibc's printf rounds correctly; only its point follows LC_NUMERIC.
    char buf[32];
    const int length = std::snprintf(buf, sizeof buf, "%.6e", static_cast<double>(std::fabs(v)));
    const std::string_view sci(buf, static_cast<std::size_t>(length));  // d.dddddde±XX
    const std::size_t ePos = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, ePos))
        if (isDigit(c)) digits += c;
    digits.erase(digits.find_last_not_of('0') + 1);
    int e = 0;
    std::from_chars(sci.data() + ePos + (sci[ePos + 1] == '+' ? 2 : 1), sci.data() + sci.size(), e);

    const int n = static_cast<int>(digits.size());
    if (e >= 0 && e <= 6) {
        if (n <= e + 1) {
            out += digits + std::string(static_cast<std::size_t>(e + 1 - n), '0');
        } else {
            out += digits.substr(0, e + 1) + '.' + digits.substr(e + 1);
        }
    } else if (e < 0 && n - e - 1 <= 7) {
        out += '.' + std::string(static_cast<std::size_t>(-e - 1), '0') + digits;
    } else {
        out += digits.substr(0, 1);
        if (n > 1) out += '.' + digits.substr(1);
        const int a = std::abs(e);
        out += e < 0 ? "E-" : "E+";
        if (a < 10) out += '0';
        out += std::to_string(a);
    }
    return out + ' ';
}

// A quoted item keeps its commas and blanks and ends at the next quote, or at the end of the line
// if there is none. An unquoted one ends at a comma and loses the blanks around it.
std::string itemFromLine(std::string_view line) {
    std::size_t i = line.find_first_not_of(' ');
    if (i == std::string_view::npos) return {};
    if (line[i] == '"') {
        const std::size_t close = line.find('"', i + 1);
        return std::string(line.substr(i + 1, close == std::string_view::npos ? close : close - i - 1));
    }
    // With no comma the length is still larger than what is left, and substr() cuts it to the end
    // of the line.
    std::string_view item = line.substr(i, line.find(',', i) - i);
    return std::string(item.substr(0, item.find_last_not_of(' ') + 1));
}

std::string repeated(int n, std::uint8_t c) {
    if (n < 0) illegal("STRING$", "with a negative count");
    return std::string(static_cast<std::size_t>(n), static_cast<char>(c));
}

}  // namespace rt
