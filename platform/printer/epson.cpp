#include "printer/epson.h"

#include <algorithm>
#include <cstdint>

#include "text/cp437.h"
#include "text/utf8.h"

namespace plat {

namespace {

constexpr char ESC = 0x1b;

std::size_t byteAt(std::string_view s, std::size_t i) {
    return i < s.size() ? static_cast<unsigned char>(s[i]) : 0;
}

// The count in the two bytes nL nH at i.
std::size_t count16(std::string_view s, std::size_t i) { return byteAt(s, i) + 256 * byteAt(s, i + 1); }

// How many bytes follow ESC and its letter when the letter takes a fixed
// number of them; -1 for the commands whose length depends on what follows.
int fixedParameters(unsigned char letter) {
    switch (letter) {
    case ' ': case '!': case '%': case '+': case '-': case '/': case '3': case 'A': case 'I':
    case 'J': case 'N': case 'Q': case 'R': case 'S': case 'U': case 'W': case 'a': case 'h':
    case 'i': case 'j': case 'k': case 'l': case 'm': case 'p': case 'q': case 'r': case 's':
    case 't': case 'w': case 'x': case 0x19:
        return 1;
    case '$': case '?': case '\\': case 'c': case 'e': case 'f':
        return 2;
    case ':': case 'X':
        return 3;
    case '(': case '*': case '.': case '&': case 'B': case 'C': case 'D': case 'K': case 'L':
    case 'Y': case 'Z': case '^': case 'b':
        return -1;
    default:
        return 0;  // the pitch commands, ESC @, the ones without parameters, and unknown ones
    }
}

// Bytes per column of an ESC * bit image in density m.
std::size_t bytesPerColumn(std::size_t m) {
    if (m >= 64) return 6;
    if (m >= 32) return 3;
    return 1;
}

// The bytes a run-length compressed raster band takes for `wanted` bytes of image.
std::size_t compressedLength(std::string_view s, std::size_t at, std::size_t wanted) {
    std::size_t used = 0;
    for (std::size_t got = 0; got < wanted && at + used < s.size();) {
        const std::size_t counter = byteAt(s, at + used);
        if (counter < 128) {
            used += 1 + counter + 1;
            got += counter + 1;
        } else {
            used += 2;
            got += 257 - counter;
        }
    }
    return used;
}

// The length after ESC and the letter at i of a command whose length depends on what follows.
std::size_t variableParameters(std::string_view s, std::size_t i) {
    const auto letter = static_cast<unsigned char>(s[i]);
    const std::size_t p = i + 1;  // first parameter
    switch (letter) {
    case '(':  // ESC ( c nL nH data
        return 3 + count16(s, p + 1);
    case '*':  // ESC * m nL nH columns
        return 3 + count16(s, p + 1) * bytesPerColumn(byteAt(s, p));
    case 'K': case 'L': case 'Y': case 'Z':  // ESC K nL nH columns
        return 2 + count16(s, p);
    case '^':  // ESC ^ m nL nH, two bytes a column
        return 3 + 2 * count16(s, p + 1);
    case 'C':  // ESC C n, or ESC C NUL n in inches
        return byteAt(s, p) == 0 ? 2 : 1;
    case '.': {  // ESC . c v h m nL nH band
        const std::size_t rows = byteAt(s, p + 3);
        const std::size_t wanted = rows * ((count16(s, p + 4) + 7) / 8);
        switch (byteAt(s, p)) {
        case 0: return 6 + wanted;
        case 1: return 6 + compressedLength(s, p + 6, wanted);
        default: return 6;
        }
    }
    case '&': {  // ESC & NUL n m, then a0 a1 a2 and three bytes a column for each character
        std::size_t length = 3;
        const std::size_t first = byteAt(s, p + 1), last = byteAt(s, p + 2);
        for (std::size_t c = first; c <= last && p + length < s.size(); ++c)
            length += 3 + 3 * byteAt(s, p + length + 1);
        return length;
    }
    case 'b':  // ESC b channel, then tab stops up to NUL
    case 'B':  // ESC B, tab stops up to NUL
    case 'D': {
        const std::size_t from = letter == 'b' ? p + 1 : p;
        const std::size_t nul = s.find('\0', from);
        return (nul == std::string_view::npos ? s.size() : nul + 1) - p;
    }
    }
    return 0;
}

struct Interpreter {
    TextPrintout out;
    bool started = false;

    void print(std::string_view utf8) {
        if (!started) out.pitch = out.after;
        started = true;
        out.printed = true;
        out.text += utf8;
    }
    void character(std::uint8_t c) {
        std::string utf8;
        appendUtf8(utf8, cp437ToUnicode(c));
        print(utf8);
    }
    void command(unsigned char letter) {
        switch (letter) {
        case 'P': out.after.base = 10; break;
        case 'M': out.after.base = 12; break;
        case 'g': out.after.base = 15; break;
        case 0x0f: out.after.condensed = true; break;
        case '@': out.after = PrinterPitch{}; break;
        }
    }
};

}  // namespace

TextPrintout interpretEpson(std::string_view bytes, PrinterPitch start) {
    Interpreter job;
    job.out.pitch = job.out.after = start;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c == ESC) {
            if (i + 1 >= bytes.size()) break;
            const auto letter = static_cast<unsigned char>(bytes[i + 1]);
            job.command(letter);
            const int fixed = fixedParameters(letter);
            const std::size_t params = fixed >= 0 ? static_cast<std::size_t>(fixed) : variableParameters(bytes, i + 1);
            i = std::min(bytes.size(), i + 2 + params);
            continue;
        }
        ++i;
        if (c >= 0x20 && c != 0x7f) {
            job.character(c);
            continue;
        }
        switch (c) {
        case '\r':
            if (i < bytes.size() && bytes[i] == '\n') ++i;
            job.print("\n");
            break;
        case '\n': job.print("\n"); break;
        case '\f': job.print("\f"); break;
        case '\t': job.print("\t"); break;  // to the next tab stop, every eight columns
        case 0x0f: job.command(0x0f); break;
        case 0x12: job.out.after.condensed = false; break;
        }
    }
    return job.out;
}

}  // namespace plat
