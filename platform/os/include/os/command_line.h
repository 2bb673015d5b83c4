#pragma once
#include <optional>
#include <string_view>

namespace plat {

// What a program answers to the two options every GNU program has.
struct StandardAnswers {
    std::string_view program;  // its name, for the line of a failure
    std::string_view usage;    // for --help
    std::string_view version;  // for --version: its first line, the notice below follows
};

// The first --help or --version among the arguments, up to a "--" that ends
// the options, answered on standard output before the program does anything
// else: the exit status to end with, 0, or 1 with a line on standard error
// ("PROGRAM: write error: ...") when the answer cannot be written. Without
// either option nothing, and every argument is left to the program.
std::optional<int> answerStandardOption(int argc, char** argv, const StandardAnswers& answers);

}  // namespace plat
