/*
 * Opens the route that a printer setting names and passes writes and the close on to it. A failure
 * to open is kept in openStatus_ and given again by write and close, so a caller may find out
 * late. The routes leave the printer's name out of their messages, and named() adds it here.
 */
#include "printer/port.h"

#include <cstdlib>
#include <utility>

#include "os/ways_out.h"
#include "printer/setting.h"
#include "routes.h"

namespace plat {

namespace {

// The route a value of LPT1 names, opened.
OpenedRoute openRoute(std::string_view value) {
    const PrinterSetting setting = parseSetting(value);
    if (!setting.unusable.empty()) return {nullptr, PrinterStatus::device(DeviceError::GeneralFailure, setting.unusable)};
    switch (setting.route) {
    case PrinterSetting::Route::Spooler: return SpoolerRoute::open(setting.queue);
    case PrinterSetting::Route::Command: return CommandRoute::start(setting.words);
    case PrinterSetting::Route::Device: break;
    }
    return DeviceRoute::open(setting.path);
}

}  // namespace

PrinterPort PrinterPort::open() {
    const char* setting = std::getenv("LPT1");
    // An unset LPT1 is treated like an empty one, which means the default queue.
    return open(setting ? setting : "");
}

PrinterPort PrinterPort::open(std::string_view setting) {
    // A reader that went away must give EPIPE, not end the program.
    waysOut::writeFailuresAreErrors();
    PrinterPort port(printerName(setting));
    OpenedRoute opened = openRoute(setting);
    port.openStatus_ = port.named(std::move(opened.status));
    // The route is taken only with a good status, so a failed port has a null route_.
    if (port.openStatus_.ok()) port.route_ = std::move(opened.route);
    return port;
}

PrinterPort::PrinterPort(std::string prefix) : prefix_(std::move(prefix)), timeout_(printerTimeout()) {}
PrinterPort::PrinterPort(PrinterPort&& other) noexcept = default;
PrinterPort& PrinterPort::operator=(PrinterPort&& other) noexcept = default;
PrinterPort::~PrinterPort() = default;

PrinterStatus PrinterPort::named(PrinterStatus status) const {
    if (!status.ok()) status.message = prefix_ + ": " + status.message;
    return status;
}

PrinterStatus PrinterPort::write(std::string_view bytes, PrinterWait& wait) {
    if (!openStatus_.ok()) return openStatus_;
    if (!route_) return named(PrinterStatus::device(DeviceError::GeneralFailure, "the printer is not open"));
    // Each call starts a Patience of its own, so time spent in an earlier write does not count
    // against this one.
    Patience patience(wait, timeout_);
    return named(route_->write(bytes, patience));
}

PrinterStatus PrinterPort::close(PrinterWait& wait) {
    if (!openStatus_.ok()) return openStatus_;
    if (!route_) return PrinterStatus::success();
    Patience patience(wait, timeout_);
    PrinterStatus status = route_->close(patience);
    // The route goes even if its close failed: a later write then reports that the printer is not
    // open, and a later close finds nothing to do and succeeds.
    route_.reset();
    return named(std::move(status));
}

}  // namespace plat
