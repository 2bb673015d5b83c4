// A terminfo database of one entry, "plain": a terminal that prints lines
// and cannot place the cursor (no cup). Made with tic, which every Debian
// system has (ncurses-bin is essential).
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace testing_support {

inline constexpr const char* PlainTerminal = "plain";

// Compiles the entry into the folder dir, to be named by TERMINFO.
inline void writePlainTerminfo(const std::filesystem::path& dir) {
    const std::filesystem::path source = dir / "plain.src";
    std::ofstream(source) << "plain|a terminal that prints lines,\n\tam, cols#80, bel=^G, cr=\\r, cud1=\\n, ind=\\n,\n";
    const std::string tic = "tic -o '" + dir.string() + "' '" + source.string() + "'";
    if (std::system(tic.c_str()) != 0) throw std::runtime_error("failed: " + tic);
}

}  // namespace testing_support
