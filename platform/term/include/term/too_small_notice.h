#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "term/vt.h"

namespace plat {

// What a terminal too small for the screen shows instead of it.
inline constexpr std::string_view TooSmallText =
    "Please make this terminal at least 80 columns by 25 rows.";

// The words of text in lines of at most width characters; a longer word is
// cut where the line ends.
std::vector<std::string> wrapWords(std::string_view text, int width);

// The notice wrapped to the terminal's width, one line a row from the top,
// as many as it has rows for, in colours of its own; after the terminal's
// attributes were reset (its clearAll()).
std::string tooSmallNotice(int rows, int cols, const vt::Terminal& terminal);

}  // namespace plat
