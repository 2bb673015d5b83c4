// The Epson text interpreter of the spooler's text printer, on any job.
// Input: the first byte chooses the pitch the printer starts at, the rest is
// the job.
// - the text is valid UTF-8 whose only control characters are LF, FF and HT,
//   with no more characters than the job has bytes; something is printed
//   exactly when there is text;
// - every pitch it reports is one the printer knows;
// - the text never depends on the pitch the printer starts at, and ESC @
//   first is as good as a printer that starts at pica;
// - a job without ESC is read as a plain reference reads it: each byte from
//   0x20 (but DEL) its code page 437 character, CR, LF and CR LF one line end,
//   SI condensed and DC2 not.
#include <string>

#include "printer/epson.h"
#include "support.h"
#include "text/cp437.h"
#include "text/utf8.h"

namespace {

constexpr std::size_t MaxBytes = 8192;
constexpr plat::PrinterPitch Pica{};

bool knownPitch(plat::PrinterPitch p) { return p.base == 10 || p.base == 12 || p.base == 15; }

plat::PrinterPitch startPitch(std::uint8_t b) {
    static constexpr int Bases[] = {10, 12, 15};
    return {Bases[b % 3], (b & 0x80) != 0};
}

struct Reference {
    std::string text;
    plat::PrinterPitch after;
};

Reference readWithoutEsc(std::string_view job, plat::PrinterPitch start) {
    Reference out{{}, start};
    for (std::size_t i = 0; i < job.size(); ++i) {
        const auto c = static_cast<std::uint8_t>(job[i]);
        if (c >= 0x20 && c != 0x7F) {
            plat::appendUtf8(out.text, plat::cp437ToUnicode(c));
        } else if (c == '\r') {
            if (i + 1 < job.size() && job[i + 1] == '\n') ++i;
            out.text += '\n';
        } else if (c == '\n' || c == '\f' || c == '\t') {
            out.text += static_cast<char>(c);
        } else if (c == 0x0F) {
            out.after.condensed = true;
        } else if (c == 0x12) {
            out.after.condensed = false;
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > MaxBytes) return 0;
    const plat::PrinterPitch start = startPitch(data[0]);
    const std::string_view job = fuzz::bytes(data + 1, size - 1);
    const plat::TextPrintout out = plat::interpretEpson(job, start);
    const std::string detail = fuzz::escaped(job.substr(0, 200));

    std::size_t characters = 0;
    for (std::size_t pos = 0; pos < out.text.size(); ++characters) {
        const std::size_t at = pos;
        const auto u = plat::nextUtf8(out.text, pos);
        if (!u) fuzz::fail("the text is valid UTF-8", detail + " at byte " + std::to_string(at));
        if ((*u < 0x20 && *u != '\n' && *u != '\f' && *u != '\t') || (*u >= 0x7F && *u <= 0x9F))
            fuzz::fail("the text holds no control but LF, FF and HT", detail);
    }
    if (characters > job.size()) fuzz::fail("no more characters than bytes", detail);
    if (out.printed != !out.text.empty()) fuzz::fail("something is printed exactly when there is text", detail);
    if (!knownPitch(out.pitch) || !knownPitch(out.after)) fuzz::fail("every pitch is one the printer knows", detail);
    if (!out.printed && out.pitch != start) fuzz::fail("nothing printed keeps the pitch it started at", detail);

    const plat::TextPrintout other = plat::interpretEpson(job, startPitch(static_cast<std::uint8_t>(data[0] + 1)));
    if (other.text != out.text) fuzz::fail("the text does not depend on the pitch it starts at", detail);
    const plat::TextPrintout fromPica = plat::interpretEpson(job, Pica);
    const plat::TextPrintout reset = plat::interpretEpson("\x1b@" + std::string(job), start);
    if (reset.text != fromPica.text || reset.after != fromPica.after || (reset.printed && reset.pitch != fromPica.pitch))
        fuzz::fail("ESC @ first is a printer that starts at pica", detail);

    if (job.find('\x1b') == std::string_view::npos) {
        const Reference expected = readWithoutEsc(job, start);
        if (out.text != expected.text) fuzz::fail("a job without ESC reads as the reference reads it", detail);
        if (out.after != expected.after) fuzz::fail("a job without ESC sets only condensed print", detail);
    }
    return 0;
}
