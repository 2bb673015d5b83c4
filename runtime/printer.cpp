#include "runtime/printer.h"

#include <string>

#include "runtime/errors.h"

namespace rt {

namespace {
constexpr std::size_t WriteSize = 64 * 1024;
}  // namespace

Printer::~Printer() {
    if (port_ && !pending_.empty()) port_->write(pending_);  // then the port closes quietly
}

void Printer::fail(const plat::PrinterStatus& status, bool opening) {
    const RuntimeError error(printerErrorNumber(status, opening), status.message);
    port_.reset();
    pending_.clear();
    throw error;
}

void Printer::line(std::string_view cp437text) {
    if (!port_) {
        port_ = plat::PrinterPort::open();
        if (!port_->openStatus().ok()) fail(port_->openStatus(), true);
    }
    pending_.append(cp437text);
    pending_ += "\r\n";
    if (pending_.size() >= WriteSize) send();
}

void Printer::send() {
    const auto status = port_->write(pending_);
    pending_.clear();
    if (!status.ok()) fail(status, false);
}

void Printer::close() {
    if (!port_) return;
    send();
    const auto status = port_->close();
    port_.reset();
    if (!status.ok()) throw RuntimeError(printerErrorNumber(status, false), status.message);
}

}  // namespace rt
