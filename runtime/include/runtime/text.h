#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace rt {

// BASIC's text and number functions on code page 437 strings (one byte per
// character). Bad arguments throw RuntimeError(err::IllegalFunctionCall).

// VAL: the longest number at the start of the text, blanks (spaces, tabs,
// line feeds) passed over wherever they are, before it or inside it: sign,
// digits, point, exponent with E or D. So "12 3.4 5.6" is 123.45 and
// "3 apples" is 3. 0 when there is none; a number too large for a double is
// infinite.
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
