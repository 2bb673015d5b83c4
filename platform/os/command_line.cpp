/*
 * Compares the arguments in order with two fixed words and passes the text for the first match to
 * one writer, whose 0 or 1 becomes the caller's exit status.
 */
#include "os/command_line.h"

#include <cstring>
#include <string>

#include <unistd.h>

#include "os/write_all.h"

namespace plat {

namespace {

// The copyright and licence of both programs, after the version line.
constexpr std::string_view Notice =
    "Copyright (c) 2026 the mnemovar developers\n"
    "MIT License: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

int writeAnswer(std::string_view program, std::string_view text) {
    const WriteResult result = writeAll(STDOUT_FILENO, text);
    if (result.ok()) return 0;
    const std::string line = std::string(program) + ": write error: " + std::strerror(result.error) + "\n";
    // This result is dropped: if standard error fails too, status 1 still reports the failure.
    writeAll(STDERR_FILENO, line);
    return 1;
}

}  // namespace

std::optional<int> answerStandardOption(int argc, char** argv, const StandardAnswers& answers) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Tested first, so "-- --help" yields nullopt, while "-o --help" is still answered, even
        // if meant as a value for -o.
        if (arg == "--") break;
        if (arg == "--help") return writeAnswer(answers.program, answers.usage);
        if (arg == "--version")
            return writeAnswer(answers.program, std::string(answers.version) + "\n" + std::string(Notice));
    }
    return std::nullopt;
}

}  // namespace plat
