/*
 * Makes text fit for the place where it will appear, by a different rule for each destination.
 * safeText() picks the rule: some replace control codes byte for byte, one escapes NUL, one keeps
 * a single line and one writes control codes in caret form. Calls share nothing but the locale,
 * whose character set is asked for afresh for each note. safeReportLine() takes the caret path
 * too, with glyphs from the caller's table.
 */
#include "text/safe_text.h"

#include <cctype>
#include <cstdint>

#include <langinfo.h>

#include "text/cp437.h"
#include "text/encoding.h"
#include "text/utf8.h"

namespace plat {

namespace {

bool isControlCode(std::uint8_t c) { return c < 0x20 || c == 0x7F; }
bool isC1(char32_t u) { return u >= 0x80 && u <= 0x9F; }

std::string controlsReplaced(std::string text, char by) {
    for (char& c : text)
        if (isControlCode(static_cast<std::uint8_t>(c))) c = by;
    return text;
}

std::string nulEscaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\0')
            out += "\\0";
        else
            out += c;
    }
    return out;
}

// Whether the locale's character set is UTF-8; otherwise each byte is a
// character of its own, and 0x80-0x9F are the C1 controls.
bool utf8Locale() {
    // Hyphens, underscores and case are dropped before the comparison, so "utf-8" and "UTF_8" both
    // come out as UTF8.
    std::string plain;
    for (const char* c = nl_langinfo(CODESET); c && *c; ++c)
        if (*c != '-' && *c != '_') plain += static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    return plain == "UTF8";
}

// In UTF-8, characters that are valid are kept or replaced whole and a byte
// that is not is judged alone; in any other character set every byte is.
std::string forNote(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    if (!utf8Locale()) {
        for (const char ch : text) {
            const auto c = static_cast<std::uint8_t>(ch);
            out += isControlCode(c) || isC1(c) ? '?' : ch;
        }
        return out;
    }
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        const auto u = nextUtf8(text, pos);
        // A byte that starts no character is judged by its own value: a lone 0x9B becomes '?',
        // while a lone 0xE9 is copied. The pair C2 9B decodes to U+009B and gives a single '?'.
        const char32_t c = u ? *u : static_cast<std::uint8_t>(text[start]);
        if (c < 0x20 || c == 0x7F || isC1(c))
            out += '?';
        else
            out.append(text, start, pos - start);
    }
    return out;
}

std::string firstLine(std::string_view text) {
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            // Line feeds before the first text are skipped, so "\n\nab\tc\r\nd" gives "ab c": the
            // tab and the CR turn into spaces, and the loop below trims the last one.
            if (!line.empty()) break;
            continue;
        }
        line += isControlCode(static_cast<std::uint8_t>(c)) ? ' ' : c;
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

template <class AppendGlyph>
std::string reportLine(std::string_view cp437, AppendGlyph appendGlyph) {
    std::string out;
    out.reserve(cp437.size());
    for (char ch : cp437) {
        const auto c = static_cast<std::uint8_t>(ch);
        if (isControlCode(c)) {
            out += '^';
            // Flipping bit 0x40 names the control code: 0x0A gives ^J, 0x1B gives ^[ and 0x7F
            // gives ^?.
            out += static_cast<char>(c ^ 0x40);
        } else {
            appendGlyph(out, c);
        }
    }
    return out;
}

}  // namespace

std::string safeText(std::string_view text, SafeFor where) {
    switch (where) {
        case SafeFor::ErrorMessage: return nulEscaped(text);
        case SafeFor::Note: return forNote(text);
        case SafeFor::Screen: return controlsReplaced(std::string(text), '?');
        case SafeFor::NameOnScreen: return controlsReplaced(utf8ToCp437Text(text).text, '?');
        case SafeFor::QuotedOutput: return firstLine(text);
        case SafeFor::ReportLine:
            return reportLine(text, [](std::string& out, std::uint8_t c) { appendUtf8(out, cp437ToUnicode(c)); });
    }
    return {};
}

std::string safeReportLine(std::string_view cp437, const CodesetBytes& codeset) {
    return reportLine(cp437, [&codeset](std::string& out, std::uint8_t c) { out += codeset[c]; });
}

}  // namespace plat
