#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "printer/port.h"

namespace rt {

class Runtime;

// The printer the drill program prints on: LPT1, opened on the first line.
// Lines are handed over in large writes, the last ones at close(). A failure
// throws RuntimeError naming the printer; the port is then let go, so the
// next line opens it anew. A printer that takes nothing is waited for (as
// printer/printer_wait.h says); on a screen, a line below the last one shown
// then says so until it moves again, and Esc cancels the printout.
class Printer {
public:
    Printer();                         // no screen: nobody cancels
    explicit Printer(Runtime& screen);
    Printer(const Printer&) = delete;
    Printer& operator=(const Printer&) = delete;
    ~Printer();  // closes quietly if still open

    // Sends the code page 437 text, then CR LF.
    void line(std::string_view cp437text);
    // Ends the printout: the job counts as printed only when this returns.
    void close();
    bool isOpen() const { return port_.has_value(); }

    // What the line says while the printer takes nothing.
    static constexpr std::string_view StuckText = "THE PRINTER IS NOT READY...WAITING FOR IT, OR PRESS <ESC> TO CANCEL";

private:
    [[noreturn]] void fail(const plat::PrinterStatus& status, bool opening);
    void send();

    std::unique_ptr<plat::PrinterWait> wait_;  // the notice on the screen, if any
    std::optional<plat::PrinterPort> port_;
    std::string pending_;  // lines not yet written
};

}  // namespace rt
