#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "elitepitch/errors.h"
#include "printer/port.h"

namespace elitepitch {

// Where a statement stands in the program, as a run-time error report names it.
struct Location {
    std::uint16_t segment;
    std::uint16_t offset;
};

// "Runtime error 002 at 0000:0010." and CR LF.
std::string report(int number, Location at);

// Thrown by a failed check; main returns its number as the exit code.
struct RunEnded {
    int number;
};

// The output statements of a run. A failure is kept: later statements do
// nothing, and the check after the statement reports it and ends the run.
class Run {
public:
    explicit Run(int pendingError);

    void screen(std::string_view bytes);  // straight to standard output
    void printer(plat::PrinterPort& port, std::string_view bytes);  // sent and handed over
    void check(Location at);

private:
    int error_;
    bool screenIsDisk_;
};

}  // namespace elitepitch
