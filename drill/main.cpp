// mnemovar: a question-and-answer drill on a 25-row colour text screen.
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "drill/command_line.h"
#include "drill/menu.h"
#include "drill/unsaved_pairs.h"
#include "term/charset.h"
#include "term/display.h"
#include "term/failures.h"
#include "term/line_console.h"
#include "term/terminal_console.h"
#include "term/tty.h"
#include "term/vt.h"
#include "os/descriptor.h"
#include "os/ways_out.h"
#include "runtime/errors.h"

namespace {

int report(const char* message, int number) {
    plat::tty::restore();
    // The message holds names and other data as typed: nothing of it may act on the terminal.
    std::fprintf(stderr, "mnemovar: %s (error %d)\n", plat::GlyphEncoder(plat::localeCodeset()).reportText(message).c_str(), number);
    return number > 0 && number < 256 ? number : 1;
}

struct WritesUnsavedPairs {
    WritesUnsavedPairs() = default;
    WritesUnsavedPairs(const WritesUnsavedPairs&) = delete;
    WritesUnsavedPairs& operator=(const WritesUnsavedPairs&) = delete;
    ~WritesUnsavedPairs() { drill::writeUnsavedPairs(); }
};

}  // namespace

int main(int argc, char** argv) {
    // --help and --version end the run before anything else.
    if (const auto answered = drill::answerCommandLine(argc, argv)) return *answered;
    // First of all: a standard stream closed at the start lends its number to
    // nothing the program opens.
    const int closedStdio = plat::fillClosedStdio();
    // The terminal's character set is the locale's.
    std::setlocale(LC_CTYPE, "");
    if (closedStdio & 1) return report("Input past end: the keyboard input is closed", rt::err::InputPastEnd);
    // Failed writes come back as errors, never as signals.
    plat::waysOut::writeFailuresAreErrors();
    // Every way out puts back what the run changed (the terminal, a save under way, a printer command).
    plat::waysOut::catchEndings();
    plat::waysOut::endOnOutOfMemory("mnemovar: Out of memory (error " + std::to_string(rt::err::OutOfMemory) + ")\n",
                                rt::err::OutOfMemory);
    auto store = std::make_unique<drill::PairStore>();
    // --lines asks for lines in place of the screen; every other argument is ignored.
    const bool linesAsked = std::find(argv + 1, argv + argc, std::string_view("--lines")) != argv + argc;
    try {
        // However the run ends from here, the pairs not saved are kept once the screen is given back.
        const WritesUnsavedPairs atTheEnd;
        // The terminal is described once, and its console made for it.
        const plat::vt::Terminal terminal = plat::vt::Terminal::describe(std::getenv("TERM"));
        const std::string codeset = plat::localeCodeset();
        std::unique_ptr<plat::Console> console;
        if (plat::showsLines(1, linesAsked, terminal))
            console = std::make_unique<plat::LineConsole>(0, 1, codeset);
        else
            console = std::make_unique<plat::TerminalConsole>(0, 1, terminal, codeset);
        drill::keepUnsavedPairs();
        rt::Runtime run(*console);
        drill::runProgram(run, *store);
    } catch (const plat::ProgramNotFound&) {
        return 0;  // no launcher here: quitting just ends the run
    } catch (const rt::RuntimeError& e) {
        return report(e.what(), e.number());
    } catch (const plat::TerminalFailed& e) {
        return report(e.what(), rt::err::DeviceIOError);
    } catch (const std::bad_alloc&) {
        return report("Out of memory", rt::err::OutOfMemory);
    } catch (const std::exception& e) {
        return report(e.what(), rt::err::InternalError);
    }
}
