// The text of a printer failure's report, as mnemovar shows it and as
// elitepitch ends with it. Input: the value of LPT1, then '\n', a byte that
// chooses the failure, then the system's or the printer's words for it.
// - mnemovar's report begins with the printer's name, holding the value as
//   it stands, and goes on the screen in lines that fit it: each line ends
//   before the last blank that lets it fit, which is dropped; only a word
//   longer than a line is cut; no other character is lost or added;
// - its error number is one of the printer's (24, 25, 27, 57, 68);
// - elitepitch's number is a DOS one (2, 3, 4, 5, 8) or 150 plus a device
//   error (152, 159, 160, 162), an exit status, and its report is
//   "Runtime error NNN at XXXX:XXXX." with CR LF, for any place in the program.
#include <cerrno>
#include <cstdio>
#include <set>
#include <string>

#include "drill/report_lines.h"
#include "elitepitch/errors.h"
#include "elitepitch/run.h"
#include "printer/setting.h"
#include "printer/status.h"
#include "runtime/errors.h"
#include "support.h"

namespace {

constexpr std::size_t MaxBytes = 4096;
constexpr int Width = 80;

plat::PrinterStatus failure(std::uint8_t choice, const std::string& why) {
    static constexpr plat::DeviceError Errors[] = {plat::DeviceError::NotReady, plat::DeviceError::OutOfPaper,
                                                   plat::DeviceError::WriteFault, plat::DeviceError::GeneralFailure};
    if (choice & 0x80) {
        plat::PrinterStatus status = plat::PrinterStatus::system(choice & 0x3F, why);
        status.folderMissing = (choice & 0x40) != 0;
        return status;
    }
    return plat::PrinterStatus::device(Errors[choice % 4], why);
}

// The lines put back together: a blank where a line ended before one.
void checkLines(const std::string& message, const std::vector<std::string>& lines, const std::string& detail) {
    if (lines.empty()) fuzz::fail("a report has a line", detail);
    std::size_t pos = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.size() > static_cast<std::size_t>(Width)) fuzz::fail("each line fits the screen", detail);
        if (message.compare(pos, line.size(), line) != 0) fuzz::fail("the lines hold the report in order", detail);
        pos += line.size();
        if (i + 1 == lines.size()) break;
        if (pos < message.size() && message[pos] == ' ') {
            ++pos;
            // Ended at a blank: the next word would not have fitted.
            const std::size_t next = message.find(' ', pos);
            const std::size_t word = (next == std::string::npos ? message.size() : next) - pos;
            if (line.size() + 1 + word <= static_cast<std::size_t>(Width) && word > 0)
                fuzz::fail("a line takes every word that fits", detail + " line " + std::to_string(i));
        } else if (line.size() != static_cast<std::size_t>(Width) || line.find(' ', 1) != std::string::npos) {
            fuzz::fail("only a word longer than a line is cut", detail + " line " + std::to_string(i));
        }
    }
    if (pos != message.size()) fuzz::fail("nothing of the report is lost", detail);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > MaxBytes) return 0;
    const std::vector<std::string_view> f = fuzz::fields(fuzz::bytes(data, size));
    const std::string_view value = f[0];
    const std::uint8_t choice = f.size() > 1 && !f[1].empty() ? static_cast<std::uint8_t>(f[1][0]) : 0;
    const std::string why = f.size() > 1 && !f[1].empty() ? std::string(f[1].substr(1)) : std::string();
    const std::string detail = fuzz::escaped(value.substr(0, 100)) + " / " + fuzz::escaped(why.substr(0, 100));

    const plat::PrinterStatus status = failure(choice, why);
    const std::string name = plat::printerName(value);
    const std::string report = name + ": " + status.message;
    if (!report.starts_with("printer LPT1 (")) fuzz::fail("a report begins with the printer's name", detail);
    if (value.find_first_not_of(" \t") != std::string_view::npos && report.compare(14, value.size(), value) != 0)
        fuzz::fail("the name holds the value as it stands", detail);
    checkLines(report, drill::reportLines(report, Width), detail);

    static const std::set<int> Mnemovar = {rt::err::DeviceTimeout, rt::err::DeviceFault, rt::err::OutOfPaper,
                                           rt::err::DeviceIOError, rt::err::DeviceUnavailable};
    for (const bool opening : {false, true})
        if (!Mnemovar.contains(rt::printerErrorNumber(status, opening))) fuzz::fail("mnemovar's number is a printer's", detail);

    static const std::set<int> Elitepitch = {2, 3, 4, 5, 8, 152, 159, 160, 162};
    const int number = elitepitch::errorNumber(status);
    if (!Elitepitch.contains(number)) fuzz::fail("elitepitch's number is a DOS one or a device error's", detail);
    const elitepitch::Location at{static_cast<std::uint16_t>(choice * 257 + why.size()),
                                  static_cast<std::uint16_t>(value.size() * 31)};
    char expected[64];
    std::snprintf(expected, sizeof expected, "Runtime error %03d at %04X:%04X.\r\n", number, at.segment, at.offset);
    const std::string shown = elitepitch::report(number, at);
    if (shown != expected || shown.size() != 33) fuzz::fail("elitepitch's report is its one line", detail + " " + fuzz::escaped(shown));
    return 0;
}
