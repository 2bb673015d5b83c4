#pragma once
#include <string_view>

namespace plat {

// Notes for the user that are no failure (a setting found broken and reset).
// They go to standard error at once; while a program draws on the terminal
// it holds them, and they come out once the terminal is put back.
void note(std::string_view text);
void holdNotes();
void releaseNotes();
bool haveNotes();

}  // namespace plat
