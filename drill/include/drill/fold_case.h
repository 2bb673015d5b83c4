#pragma once
#include <string>
#include <string_view>

namespace drill {

// Letters a to z in capitals; every other character as it is.
std::string foldCase(std::string_view text);

}  // namespace drill
