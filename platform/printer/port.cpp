#include "printer/port.h"

#include <cstdlib>
#include <utility>

#include "os/ways_out.h"
#include "routes.h"

namespace plat {

namespace {

// The route a value of LPT1 names, opened.
OpenedRoute openRoute(std::string_view setting) {
    if (setting.empty() || setting.starts_with("lp:")) return SpoolerRoute::open(setting);
    if (setting.front() == '|') return CommandRoute::open(setting.substr(1));
    return DeviceRoute::open(std::string(setting));
}

}  // namespace

PrinterPort PrinterPort::open() {
    const char* setting = std::getenv("LPT1");
    return open(setting ? setting : "");
}

PrinterPort PrinterPort::open(std::string_view setting) {
    // A reader that went away must give EPIPE, not end the program.
    waysOut::writeFailuresAreErrors();
    PrinterPort port(setting.empty() ? "printer LPT1 (default queue)"
                                     : "printer LPT1 (" + std::string(setting) + ")");
    OpenedRoute opened = openRoute(setting);
    port.openStatus_ = port.named(std::move(opened.status));
    if (port.openStatus_.ok()) port.route_ = std::move(opened.route);
    return port;
}

PrinterPort::PrinterPort(std::string prefix) : prefix_(std::move(prefix)) {}
PrinterPort::PrinterPort(PrinterPort&& other) noexcept = default;
PrinterPort& PrinterPort::operator=(PrinterPort&& other) noexcept = default;
PrinterPort::~PrinterPort() = default;

PrinterStatus PrinterPort::named(PrinterStatus status) const {
    if (!status.ok()) status.message = prefix_ + ": " + status.message;
    return status;
}

PrinterStatus PrinterPort::write(std::string_view bytes) {
    if (!openStatus_.ok()) return openStatus_;
    if (!route_) return named(PrinterStatus::device(DeviceError::GeneralFailure, "the printer is not open"));
    return named(route_->write(bytes));
}

PrinterStatus PrinterPort::close() {
    if (!openStatus_.ok()) return openStatus_;
    if (!route_) return PrinterStatus::success();
    PrinterStatus status = route_->close();
    route_.reset();
    return named(std::move(status));
}

}  // namespace plat
