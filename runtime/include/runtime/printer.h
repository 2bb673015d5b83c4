#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "printer/port.h"

namespace rt {

// The printer the drill program prints on: LPT1, opened on the first line.
// Lines are handed over in large writes, the last ones at close(). A failure
// throws RuntimeError naming the printer; the port is then let go, so the
// next line opens it anew.
class Printer {
public:
    Printer() = default;
    Printer(const Printer&) = delete;
    Printer& operator=(const Printer&) = delete;
    ~Printer();  // closes quietly if still open

    // Sends the code page 437 text, then CR LF.
    void line(std::string_view cp437text);
    // Ends the printout: the job counts as printed only when this returns.
    void close();
    bool isOpen() const { return port_.has_value(); }

private:
    [[noreturn]] void fail(const plat::PrinterStatus& status, bool opening);
    void send();

    std::optional<plat::PrinterPort> port_;
    std::string pending_;  // lines not yet written
};

}  // namespace rt
