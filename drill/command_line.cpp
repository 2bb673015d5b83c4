/*
 * Holds the help text and builds the version line, and leaves the reading of the arguments to the
 * platform's shared helper.
 */
#include "drill/command_line.h"

#include <string>

#include "drill/version.h"
#include "os/command_line.h"

namespace drill {

namespace {

// The pieces join into one string, so each line of the help needs its own newline.
constexpr const char* Usage =
    "Usage: mnemovar [--lines]\n"
    "  or:  mnemovar --help | --version\n"
    "A drill on your own questions and answers: type in pairs of a question and\n"
    "its exact answer, or load them from a question file (*.DTA), and be asked\n"
    "them back, three tries each, on a 25-row colour text screen.\n"
    "\n"
    "      --lines    lines of text in place of the screen, in any terminal\n"
    "      --help     show this help and end\n"
    "      --version  show the version and end\n"
    "\n"
    "Every other argument is ignored. The printer is named by the environment\n"
    "variable LPT1 (unset: the default queue of the print spooler).\n"
    "Full documentation: man mnemovar\n";

}  // namespace

// The helper's result is passed on unchanged, empty or not, so what an argument leads to is
// decided there.
std::optional<int> answerCommandLine(int argc, char** argv) {
    const std::string version = std::string("mnemovar ") + Version;
    return plat::answerStandardOption(argc, argv, {"mnemovar", Usage, version});
}

}  // namespace drill
