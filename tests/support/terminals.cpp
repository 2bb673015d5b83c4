/*
 * Reads a terminal's description on first request and keeps it in a static map, whose references
 * stay valid as other terminals are added.
 */
#include "support/terminals.h"

#include <map>
#include <string>

namespace testing_support {

const plat::vt::Terminal& terminalNamed(std::string_view term) {
    static std::map<std::string, plat::vt::Terminal, std::less<>> read;
    auto it = read.find(term);
    if (it == read.end()) it = read.emplace(std::string(term), plat::vt::Terminal::describe(std::string(term).c_str())).first;
    return it->second;
}

}  // namespace testing_support
