#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "printer/pitch.h"

namespace plat {

// The pitch a text printer on a queue was left at, kept between runs in a
// small file of the user's: $XDG_STATE_HOME/mnemovar/ (~/.local/state/mnemovar/).
// An empty queue is the spooler's default queue.

// The file that keeps the pitch of a queue, or nullopt when the user has no
// home folder to keep it in.
std::optional<std::string> pitchStatePath(std::string_view queue);

// What the file says: "cpi 12" and, under condensed print, " condensed".
std::string formatPitch(PrinterPitch pitch);
std::optional<PrinterPitch> parsePitch(std::string_view text);

struct StoredPitch {
    PrinterPitch pitch;  // pica when there is no file yet or it made no sense
    int error = 0;       // errno when the file could not be read
    bool corrupt = false;
};
StoredPitch readPitch(const std::string& path);

// Replaces the file in one step (os/replacement_file.h), made for the user alone,
// making its folders as needed; 0 or the errno of the step that failed.
int storePitch(const std::string& path, PrinterPitch pitch);

}  // namespace plat
