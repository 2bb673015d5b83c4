#pragma once
// A failure's message in lines of the screen.
#include <string>
#include <string_view>
#include <vector>

namespace drill {

// The message in lines of at most `width` characters, each ending before the
// last blank that lets it fit, which is dropped; a word longer than a line is
// cut where the line ends. Every other character stays; at least one line.
std::vector<std::string> reportLines(std::string_view message, int width);

}  // namespace drill
