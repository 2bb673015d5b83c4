#pragma once
// The one door to libtinfo: the entry for a terminal, its capabilities by
// terminfo name, and tparm. Its header's macros stay in terminfo.cpp.
#include <optional>
#include <string>

namespace plat::terminfo {

// Loads the entry for `term` as the current one. One entry is current at a
// time; a hard-copy terminal's (a printer's) is not loaded.
enum class Loaded { Entry, None, HardCopy };
Loaded load(const char* term);
// The current entry's capabilities: absent (or cancelled) as nullopt, -1, false.
std::optional<std::string> str(const char* cap);
int num(const char* cap);
bool flag(const char* cap);
// A capability string with its parameters put in (tparm).
std::string expand(const std::string& raw, int a, int b);

}  // namespace plat::terminfo
