#pragma once
// The value of LPT1, read: which route it names and what for (port.h lists
// the forms).
#include <string>
#include <string_view>
#include <vector>

namespace plat {

struct PrinterSetting {
    enum class Route { Spooler, Command, Device };
    Route route = Route::Spooler;
    std::string queue;               // Spooler: "" for the default queue
    std::vector<std::string> words;  // Command: the program and its arguments
    std::string path;                // Device: the setting as it stands
    std::string unusable;            // why it names no printer; "" when it does
};

// Empty or blanks only is the default queue; "lp:QUEUE" a queue; "|" a
// command, split into words at blanks; anything else a path.
PrinterSetting parseSetting(std::string_view setting);

// "printer LPT1 (SETTING)", or "printer LPT1 (default queue)".
std::string printerName(std::string_view setting);

// Whether CUPS takes this as a queue name: printable, no blank, / \ ? ' " or #,
// at most 127 bytes.
bool isQueueName(std::string_view name);

}  // namespace plat
