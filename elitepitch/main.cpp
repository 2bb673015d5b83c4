// Sets the printer on LPT1 to Elite pitch (12 characters an inch) with ESC M.
#include <clocale>

#include "elitepitch/command_line.h"
#include "elitepitch/run.h"
#include "os/ways_out.h"

namespace {

using elitepitch::Location;

constexpr Location LinesAbove{0x0000, 0x0010};
constexpr Location PrinterCommand{0x0000, 0x0051};
constexpr Location Message{0x0000, 0x0087};
constexpr Location LinesBelow{0x0000, 0x00C4};

constexpr std::string_view LineEnd = "\r\n";
constexpr char ElitePitchBytes[] = {27, 77};  // ESC M
constexpr std::string_view ElitePitch(ElitePitchBytes, sizeof ElitePitchBytes);
constexpr std::string_view Done = "Your printer has been initialized for Elite printing (i.e. 12 cpi)\r\n";

// Ctrl-C and Ctrl-\ end the run at once with 255, unless whoever started it
// ignores them; every way out ends a printer command that is running.
void catchBreaks() {
    // Failed writes come back as errors: a file size limit is a full disk (101).
    plat::waysOut::writeFailuresAreErrors();
    plat::waysOut::breaksExitWith(255);
}

int run() {
    auto printer = plat::PrinterPort::open();
    elitepitch::Run run(printer.openStatus().ok() ? 0 : elitepitch::errorNumber(printer.openStatus()));
    for (int i = 0; i < 24; ++i) {
        run.screen(LineEnd);
        run.check(LinesAbove);
    }
    run.printer(printer, ElitePitch);
    run.check(PrinterCommand);
    run.screen(Done);
    run.check(Message);
    for (int i = 0; i < 22; ++i) {
        run.screen(LineEnd);
        run.check(LinesBelow);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (const auto answered = elitepitch::answerCommandLine(argc, argv)) return *answered;
    // Notes on standard error are made safe for the terminal's character set.
    std::setlocale(LC_CTYPE, "");
    catchBreaks();
    try {
        return run();
    } catch (const elitepitch::RunEnded& end) {
        return end.number;
    }
}
