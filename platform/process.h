#pragma once
#include <string>

namespace plat {

// Replaces this process with the named program, looked up on PATH, passing
// no arguments. Returns only on failure, with the reason as an errno value.
int execProgram(const std::string& program);

}  // namespace plat
