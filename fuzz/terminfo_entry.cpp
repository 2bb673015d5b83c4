// Terminfo entries compiled with tic from any bytes: the first line picks the
// entry they start from (none, or one of the terminals tried), each further
// line is a capability the programs read (its first byte picks which) and its
// value (the rest, every byte as tic reads it back; "@" cancels what the base
// entry has). Whatever the entry tic accepts, reading it, the line-drawing
// glyphs taken from it, the set-up and restore, and drawing screens in its
// controls (text in every colour, frames, a scroll, the too-small notice)
// never crash, hang or read outside memory (a control that takes a string
// argument, expanded with numbers, would); and the choice of the full screen
// or lines is the description's.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "support.h"
#include "term/charset.h"
#include "term/display.h"
#include "term/renderer.h"
#include "term/screen.h"
#include "term/vt.h"
#include "support/file_helpers.h"
#include "support/terminals.h"

namespace {

constexpr std::size_t MaxBytes = 2048;

// What the programs read, by kind.
const char* const Strings[] = {
    "clear", "ed",   "el",   "home",  "cr",    "cud1",  "cub1",  "cuf1",  "cuu1", "sgr0", "bold", "civis",
    "cnorm", "smam", "rmam", "smacs", "rmacs", "enacs", "ind",   "ri",    "il1",  "dl1",  "bel",  "cup",
    "hpa",   "vpa",  "cuf",  "cub",   "cud",   "cuu",   "ech",   "csr",   "indn", "rin",  "il",   "dl",
    "setaf", "setab", "acsc", "kcuu1", "kf1",  "khome",
};
const char* const Flags[] = {"bce", "am", "xenl", "hc", "gn"};
const char* const Numbers[] = {"colors", "cols", "lines"};

const std::filesystem::path& folder() {
    static const testing_support::TempDir dir("mnemovar-fuzz-terminfo");
    return dir.path();
}

// A value in terminfo source notation: printable bytes as they are, every
// other one (and those the notation gives a meaning) in octal; NUL as \200,
// as tic stores it.
std::string notation(std::string_view value) {
    std::string out;
    for (const char ch : value) {
        const auto b = static_cast<unsigned char>(ch);
        if (b > 32 && b < 127 && b != '\\' && b != ',' && b != '^' && b != ':') {
            out += ch;
            continue;
        }
        char octal[8];
        std::snprintf(octal, sizeof octal, "\\%03o", b == 0 ? 0200u : static_cast<unsigned>(b));
        out += octal;
    }
    return out;
}

std::string source(std::string_view input, const std::string& name) {
    const std::vector<std::string_view> lines = fuzz::fields(input);
    std::string entry = name + "|a fuzzed terminal,\n";
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (lines[i].empty()) continue;
        const auto pick = static_cast<unsigned char>(lines[i][0]);
        const std::string_view value = lines[i].substr(1);
        constexpr std::size_t S = std::size(Strings), F = std::size(Flags), N = std::size(Numbers);
        const std::size_t k = pick % (S + F + N);
        std::string cap = k < S ? Strings[k] : k < S + F ? Flags[k - S] : Numbers[k - S - F];
        if (value == "@") {
            entry += "\t" + cap + "@,\n";
        } else if (k < S) {
            entry += "\t" + cap + "=" + notation(value) + ",\n";
        } else if (k < S + F) {
            entry += "\t" + cap + ",\n";
        } else {
            entry += "\t" + cap + "#" + std::to_string(std::strtol(std::string(value).c_str(), nullptr, 10) & 0x7FFF) + ",\n";
        }
    }
    const std::size_t base = lines[0].empty() ? 0 : static_cast<unsigned char>(lines[0][0]) % 9;
    if (base > 0) entry += "\tuse=" + std::string(testing_support::TriedTerminals[base - 1]) + ",\n";
    return entry;
}

void draw(const plat::vt::Terminal& t) {
    plat::Renderer r;
    r.setTerminal(t);
    r.setEncoder(plat::GlyphEncoder("ANSI_X3.4-1968", t));
    plat::TextScreen s;
    std::string out = t.setup();
    r.screenErased();
    for (int colour = 0; colour < 16; ++colour) {
        s.setColour(colour);
        s.locate(1 + colour, 1 + colour);
        s.write("\xC9\xCD\xBB 1.  KESTRAVONICAL -- PRESENTS +,-.0 \xB0\xDB");
    }
    r.render(s, out);
    s.locate(24, 1);
    for (int n = 0; n < 3; ++n) {
        s.write("a line that scrolls");
        s.lineEnd();
    }
    r.render(s, out);
    r.setTerminalSize(24, 40);
    r.render(s, out);
    r.setTerminalSize(25, 80);
    s.setWidth(40);
    s.write("MNEMOVAR");
    r.render(s, out);
    out += t.restore();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ::setenv("TERMINFO", folder().c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > MaxBytes) return 0;
    // A name of its own for each input: what was read of an earlier one is
    // never taken for it.
    static unsigned long count = 0;
    const std::string name = "fuzzed" + std::to_string(++count);
    const std::filesystem::path file = folder() / "entry.src";
    std::ofstream(file, std::ios::trunc) << source(fuzz::bytes(data, size), name);
    const std::string tic = "tic -o '" + folder().string() + "' '" + file.string() + "' >/dev/null 2>&1";
    if (std::system(tic.c_str()) != 0) return 0;
    const plat::vt::Terminal t = plat::vt::Terminal::describe(name.c_str());
    fuzz::check(plat::placesCursor(name.c_str()) == t.canAddressCursor(), "the display asks the description");
    if (t.canAddressCursor()) draw(t);
    std::error_code ec;
    std::filesystem::remove(folder() / name.substr(0, 1) / name, ec);
    return 0;
}
