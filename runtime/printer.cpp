#include "runtime/printer.h"

#include <string>

#include "runtime/errors.h"

namespace rt {

Printer::~Printer() = default;

void Printer::fail(const plat::PrinterStatus& status, bool opening) {
    const RuntimeError error(printerErrorNumber(status, opening), status.message);
    port_.reset();
    throw error;
}

void Printer::line(std::string_view cp437text) {
    if (!port_) {
        port_ = plat::PrinterPort::open();
        if (!port_->openStatus().ok()) fail(port_->openStatus(), true);
    }
    std::string bytes(cp437text);
    bytes += "\r\n";
    const auto status = port_->write(bytes);
    if (!status.ok()) fail(status, false);
}

void Printer::close() {
    if (!port_) return;
    const auto status = port_->close();
    port_.reset();
    if (!status.ok()) throw RuntimeError(printerErrorNumber(status, false), status.message);
}

}  // namespace rt
