#pragma once
#include <array>
#include <string>
#include <vector>

namespace drill {

// The fixed text of the two documentation pages, each line as it is printed.
struct DocumentationText {
    std::string heading;     // page 1, line 1
    std::string subheading;  // page 1, line 3
    // Blocks 1 and 2 are on page 1, blocks 3 and 4 on page 2.
    std::array<std::vector<std::string>, 4> blocks;
};

const DocumentationText& documentationText();

}  // namespace drill
