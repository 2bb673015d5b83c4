#pragma once
// The terminals the tests draw on, by their terminfo entries: xterm's, which
// the pseudo-terminal tests run under, and the ones every output test is
// played on.
#include <array>
#include <string_view>

#include "term/vt.h"

namespace testing_support {

// Present with Debian's ncurses-base and ncurses-term.
inline constexpr std::array<std::string_view, 8> TriedTerminals = {
    "xterm-256color", "tmux-256color", "screen", "linux", "vt100", "vt220", "rxvt-unicode-256color", "putty"};

// The description of a terminal by its TERM name, read once.
const plat::vt::Terminal& terminalNamed(std::string_view term);

inline const plat::vt::Terminal& xterm() { return terminalNamed("xterm-256color"); }

}  // namespace testing_support
