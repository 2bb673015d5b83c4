#pragma once
#include <optional>
#include <string>
#include <vector>

namespace plat {

// The paths execProgram tries for a program, in order. A name with a slash
// is taken as it stands; a bare name is looked up in each element of path
// (PATH's value). An empty element, or an empty path, never stands for the
// current folder; with no PATH at all the system's default path is used.
std::vector<std::string> programCandidates(const std::string& program,
                                           const std::optional<std::string>& path);

// Why execProgram came back.
struct StartResult {
    bool found;  // false: no such program on any candidate path
    int error;   // when found: the errno of the failed start
};

// Replaces this process with the named program, passing no arguments. Returns
// only when it did not happen.
StartResult execProgram(const std::string& program);

}  // namespace plat
