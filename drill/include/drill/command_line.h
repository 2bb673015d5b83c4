#pragma once
#include <optional>

namespace drill {

// --help and --version, answered on standard output before anything else
// runs: the exit status to end with. Otherwise nothing, and the run goes on.
std::optional<int> answerCommandLine(int argc, char** argv);

}  // namespace drill
