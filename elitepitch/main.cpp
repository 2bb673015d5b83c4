// Sets the printer on LPT1 to Elite pitch (12 characters an inch) with ESC M.
#include <csignal>

#include <unistd.h>

#include "elitepitch/run.h"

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

extern "C" void onBreak(int) {
    plat::endPrinterCommands();
    _exit(255);
}

// Any other end also ends a printer command that is running, then comes as it would.
extern "C" void onTerminate(int sig) {
    plat::endPrinterCommands();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// Ctrl-C and Ctrl-\ end the run at once, unless whoever started it ignores them.
void catchBreaks() {
    for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) {
        struct sigaction current {};
        if (sigaction(sig, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = sig == SIGINT || sig == SIGQUIT ? onBreak : onTerminate;
        sigemptyset(&action.sa_mask);
        sigaction(sig, &action, nullptr);
    }
    // Failed writes come back as errors: a file size limit is a full disk (101).
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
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

int main() {
    catchBreaks();
    try {
        return run();
    } catch (const elitepitch::RunEnded& end) {
        return end.number;
    }
}
