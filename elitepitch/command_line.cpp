/*
 * Answers the help and version options with this program's name and texts. main calls it first: a
 * value becomes the exit code before the printer is opened, and no value lets the run go on.
 */
#include "elitepitch/command_line.h"

#include <string>

#include "os/command_line.h"

namespace elitepitch {

namespace {

// The line on other arguments holds only while answerStandardOption returns no value for them.
constexpr const char* Usage =
    "Usage: elitepitch\n"
    "  or:  elitepitch --help | --version\n"
    "Set the printer to Elite pitch, 12 characters per inch: send it ESC M.\n"
    "The printer is named by the environment variable LPT1 (unset: the default\n"
    "queue of the print spooler).\n"
    "\n"
    "      --help     show this help and end\n"
    "      --version  show the version and end\n"
    "\n"
    "Every other argument is ignored.\n"
    "Full documentation: man elitepitch\n";

}  // namespace

std::optional<int> answerCommandLine(int argc, char** argv) {
    const std::string version = std::string("elitepitch (mnemovar) ") + MNEMOVAR_VERSION;
    return plat::answerStandardOption(argc, argv, {"elitepitch", Usage, version});
}

}  // namespace elitepitch
