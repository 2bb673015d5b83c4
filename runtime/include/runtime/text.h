#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace rt {

// BASIC's text and number functions on code page 437 strings (one byte per
// character). Bad arguments throw RuntimeError(err::IllegalFunctionCall).

// VAL: the longest number at the start of the text after blanks: sign,
// digits, point, exponent with E or D. 0 when there is none; a number too
// large for a double is infinite.
double valueOfText(std::string_view s);

// CINT-style rounding to a whole number, halves away from zero.
float roundNumber(float v);

// A number as PRINT shows it: sign or blank, digits, one blank.
std::string numberStyle(float v);

// The first item of a line typed at INPUT.
std::string itemFromLine(std::string_view line);

// STRING$: n times the character.
std::string repeated(int n, std::uint8_t c);

}  // namespace rt
