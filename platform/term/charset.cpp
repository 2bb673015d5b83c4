#include "term/charset.h"

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#include <utility>

#include "text/cp437.h"
#include "text/safe_text.h"
#include "text/utf8.h"

namespace plat {
namespace {

// One iconv conversion descriptor, closed on scope exit; null if the
// codeset is unknown to iconv.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (ok()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // The whole input converted exactly, or nullopt.
    std::optional<std::string> convert(std::string_view in) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char buf[32];
        char* inp = const_cast<char*>(in.data());
        std::size_t inLeft = in.size();
        char* outp = buf;
        std::size_t outLeft = sizeof buf;
        if (iconv(cd_, &inp, &inLeft, &outp, &outLeft) != 0 || inLeft != 0) return std::nullopt;
        if (iconv(cd_, nullptr, nullptr, &outp, &outLeft) != 0) return std::nullopt;
        return std::string(buf, outp);
    }

private:
    iconv_t cd_;
};

std::string utf32le(char32_t u) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[static_cast<std::size_t>(i)] = static_cast<char>((u >> (8 * i)) & 0xFF);
    return s;
}

// An 8-bit codeset's byte for a character: one byte from 0xA0 up; C1 bytes
// and multi-byte forms do not count.
bool usableByte(const std::optional<std::string>& bytes) {
    return bytes && bytes->size() == 1 && static_cast<std::uint8_t>((*bytes)[0]) >= 0xA0;
}

// Which G0 set a form needs. Either: the byte shows the same in both sets.
enum class Needs : std::uint8_t { Ascii, Dec, Either };

// How a glyph is written outside UTF-8: always one byte.
struct Form {
    char byte = ' ';
    Needs set = Needs::Ascii;
};

// The bytes that may show otherwise while the line-drawing set is in force:
// 0x5F-0x7E, which DEC Special Graphics replaces, and whatever else the
// entry's acsc map names on either side (arrows at + , - . on the Linux
// console, screen and tmux).
std::array<bool, 128> drawnOtherwise(const vt::Terminal& terminal) {
    std::array<bool, 128> other{};
    for (int c = 0x5F; c < 0x7F; ++c) other[static_cast<std::size_t>(c)] = true;
    for (int c = 0x20; c < 0x7F; ++c) {
        const char drawn = terminal.acs(static_cast<char>(c));
        if (drawn == 0) continue;
        other[static_cast<std::size_t>(c)] = true;
        if (static_cast<unsigned char>(drawn) < 128) other[static_cast<unsigned char>(drawn)] = true;
    }
    return other;
}

Form formOf(std::uint8_t c, Converter& cv, const vt::Terminal& terminal, const std::array<bool, 128>& otherwise) {
    if (c >= 32 && c < 127) return {static_cast<char>(c), otherwise[c] ? Needs::Ascii : Needs::Either};
    if (c > 0 && cv.ok()) {
        const auto bytes = cv.convert(utf32le(cp437ToUnicode(c)));
        if (usableByte(bytes)) return {(*bytes)[0], Needs::Ascii};
    }
    if (auto dec = decSpecialGraphic(c)) {
        const char drawn = terminal.acs(*dec);
        // A byte outside 0x20-0x7E would be a control, or C1.
        if (drawn >= 0x20 && drawn < 0x7F) return {drawn, Needs::Dec};
    }
    return {asciiFallback(c), Needs::Ascii};
}

bool fits(Needs needs, G0Set g0) {
    switch (needs) {
        case Needs::Ascii: return g0 == G0Set::Ascii;
        case Needs::Dec: return g0 == G0Set::DecGraphics;
        case Needs::Either: return g0 != G0Set::Unknown;
    }
    return false;
}

}  // namespace

std::string codesetOfName(std::string_view localeName) {
    const auto dot = localeName.find('.');
    if (dot == std::string_view::npos) return "";
    const auto rest = localeName.substr(dot + 1);
    return std::string(rest.substr(0, rest.find('@')));
}

std::string localeCodeset() {
    const char* name = nl_langinfo(CODESET);
    const std::string codeset = name ? name : "";
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    if (current == nullptr || (std::strcmp(current, "C") != 0 && std::strcmp(current, "POSIX") != 0))
        return codeset;
    // The locale in force is C: the environment may name one the system lacks.
    for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(var);
        if (value == nullptr || *value == '\0') continue;
        const std::string named = codesetOfName(value);
        if (named.empty()) return codeset;
        if (isUtf8(named)) return named;
        return Converter(named.c_str(), "UTF-32LE").ok() ? named : codeset;
    }
    return codeset;
}

bool isUtf8(std::string_view codeset) {
    std::string plain;
    for (char c : codeset)
        if (c != '-' && c != '_') plain += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return plain == "UTF8";
}

std::optional<HighByteTable> highByteTable(const std::string& codeset) {
    if (isUtf8(codeset)) return std::nullopt;
    HighByteTable table{};
    Converter cv("UTF-32LE", codeset.c_str());
    if (!cv.ok()) return table;
    for (int b = 0x80; b <= 0xFF; ++b) {
        auto u = cv.convert(std::string(1, static_cast<char>(b)));
        if (!u || u->size() != 4) continue;
        char32_t c = 0;
        for (int i = 3; i >= 0; --i) c = (c << 8) | static_cast<std::uint8_t>((*u)[static_cast<std::size_t>(i)]);
        if (c >= 0xA0) table[static_cast<std::size_t>(b - 0x80)] = c;
    }
    return table;
}

struct GlyphEncoder::Table {
    std::array<Form, 256> forms{};  // by code page 437 code
    std::string smacs, rmacs;       // the line-drawing set on, off
    CodesetBytes reportBytes{};     // the same with no set switched: line drawing in ASCII

    const Form& form(char32_t glyph) const {
        // Glyphs outside code page 437 do not come from the screen; show them as '?'.
        return forms[unicodeToCp437(glyph).value_or('?')];
    }
};

GlyphEncoder::GlyphEncoder(const std::string& codeset, const vt::Terminal& terminal) {
    if (isUtf8(codeset)) return;
    auto table = std::make_shared<Table>();
    table->smacs = terminal.fixed().smacs;
    table->rmacs = terminal.fixed().rmacs;
    Converter cv(codeset.c_str(), "UTF-32LE");
    const std::array<bool, 128> otherwise = drawnOtherwise(terminal);
    for (int c = 0; c < 256; ++c) {
        const auto code = static_cast<std::uint8_t>(c);
        const Form f = formOf(code, cv, terminal, otherwise);
        table->forms[code] = f;
        table->reportBytes[code] = f.set == Needs::Dec ? asciiFallback(code) : f.byte;
    }
    table_ = std::move(table);
}

void GlyphEncoder::append(std::string& out, char32_t glyph, G0Set& g0) const {
    if (utf8()) {
        appendUtf8(out, glyph);
        return;
    }
    const Form& f = table_->form(glyph);
    if (!fits(f.set, g0)) {
        g0 = f.set == Needs::Dec ? G0Set::DecGraphics : G0Set::Ascii;
        out += g0 == G0Set::DecGraphics ? table_->smacs : table_->rmacs;
    }
    out += f.byte;
}

bool GlyphEncoder::appendWithoutSwitch(std::string& out, char32_t glyph, G0Set g0) const {
    if (utf8()) {
        appendUtf8(out, glyph);
        return true;
    }
    const Form& f = table_->form(glyph);
    if (!fits(f.set, g0)) return false;
    out += f.byte;
    return true;
}

std::string GlyphEncoder::reportText(std::string_view cp437) const {
    return utf8() ? safeText(cp437, SafeFor::ReportLine) : safeReportLine(cp437, table_->reportBytes);
}

void GlyphEncoder::endFrame(std::string& out, G0Set& g0) const {
    if (utf8() || g0 == G0Set::Ascii) return;
    out += table_->rmacs;
    g0 = G0Set::Ascii;
}

void GlyphEncoder::attributesReset(G0Set& g0) const {
    // Where the set is never switched, it stays letters.
    if (!utf8() && !table_->smacs.empty() && g0 != G0Set::Ascii) g0 = G0Set::Unknown;
}

}  // namespace plat
