#pragma once
#include <string_view>

namespace plat {

// Notes for the user that are no failure (a setting found broken and reset).
// They go to standard error at once; while a program draws on the terminal
// it holds them, and they come out once the terminal is put back: by
// releaseNotes, or on any other way out by a hook of waysOut, which holdNotes
// adds after the terminal's own.
void note(std::string_view text);
void holdNotes();
void releaseNotes();
bool haveNotes();

}  // namespace plat
