#pragma once
// Bytes kept in a file of their own when the process ends, however it ends:
// prepared while it runs, and written by a hook of waysOut (a signal,
// std::terminate, memory running out) or by writeNow() (any other end). The
// file is FOLDER/STEM-YYYYMMDD-HHMMSS.EXT, in local time, made in one step for
// the user alone, its folders made as needed; then one line on standard error
// names it, or says why it could not be made.
#include <string>
#include <string_view>

namespace plat::keptFile {

struct Place {
    std::string folder;  // absolute; empty when there is none
    std::string stem, extension;
    // The line: keptLine, then the file as FOLDER/NAME with shownFolder (the
    // folder as the line may show it); or failedLine, shownFolder and why.
    std::string shownFolder, keptLine, failedLine;
};

// Where the bytes go; until it is called nothing is written. Once, after the
// hooks whose work must come first (the terminal given back), since the hook
// it adds runs after them.
void setPlace(Place place);

// What is to be written from now on, in place of what was; empty: nothing.
void keep(std::string bytes);
// More of it, after what is kept.
void append(std::string_view more);

// Writes the file now, if there is something to write and nothing was
// written yet; the line goes out as a note (os/notes.h).
void writeNow() noexcept;

}  // namespace plat::keptFile
