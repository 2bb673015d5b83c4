#pragma once
// The one door to libtinfo: the entry for a terminal, its capabilities by
// terminfo name, and tparm. Its header's macros stay in terminfo.cpp.
#include <optional>
#include <string>
#include <string_view>

namespace plat::terminfo {

// Loads the entry for `term` as the current one. One entry is current at a
// time. An entry that no program can draw on is not loaded: a hard-copy
// terminal's (a printer's), or a generic one (gn: "unknown", "dialup"),
// which stands for a terminal of which nothing is known.
enum class Loaded { Entry, None, Unusable };
Loaded load(const char* term);
// The current entry's capabilities: absent (or cancelled) as nullopt, -1,
// false. A string that takes a string argument counts as absent: the
// programs pass numbers alone, which tparm would read as pointers.
std::optional<std::string> str(const char* cap);
int num(const char* cap);
bool flag(const char* cap);
// A capability string with its parameters put in (tparm).
std::string expand(const std::string& raw, int a, int b);

// Whether a capability string pops a string from tparm's stack (%s, %l, or
// a printf-style conversion ending in s), which only a string argument can
// have put there.
bool takesString(std::string_view raw);

}  // namespace plat::terminfo
