// Terminfo entries made for a test with tic, which every Debian system has
// (ncurses-bin is essential), in a folder to be named by TERMINFO: "plain", a
// terminal that prints lines and cannot place the cursor (no cup), and
// "generic", one of which nothing is known (gn, as Debian's "unknown").
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace testing_support {

inline constexpr const char* PlainTerminal = "plain";
inline constexpr const char* GenericTerminal = "generic";

// Compiles terminfo source (one entry or more) into the folder dir.
inline void compileTerminfo(const std::filesystem::path& dir, const std::string& source) {
    const std::filesystem::path file = dir / "entries.src";
    std::ofstream(file) << source;
    const std::string tic = "tic -o '" + dir.string() + "' '" + file.string() + "' 2>/dev/null";
    if (std::system(tic.c_str()) != 0) throw std::runtime_error("failed: " + tic);
}

// The entries "plain" and "generic", compiled into the folder dir.
inline void writePlainTerminfo(const std::filesystem::path& dir) {
    compileTerminfo(dir,
                    "plain|a terminal that prints lines,\n\tam, cols#80, bel=^G, cr=\\r, cud1=\\n, ind=\\n,\n"
                    "generic|a terminal of which nothing is known,\n\tam, gn, cols#80, bel=^G, cr=\\r, cud1=\\n, ind=\\n,\n");
}

}  // namespace testing_support
