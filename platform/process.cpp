/*
 * Turns this process into another program, and words the exception for a program that could not be
 * started.
 */
#include "platform/process.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "platform/failures.h"

namespace plat {

StartFailed::StartFailed(const std::string& program, int error)
    : std::runtime_error("cannot start " + program + ": " + std::strerror(error)),
      program_(program),
      error_(error) {}

int execProgram(const std::string& program) {
    if (program.empty()) return ENOENT;
    // The list holds the name alone and must end in a null pointer.
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    execvp(program.c_str(), argv);
    return errno;
}

}  // namespace plat
