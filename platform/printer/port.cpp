#include "printer/port.h"

#include <cstdlib>
#include <utility>
#include <vector>

#include "os/ways_out.h"
#include "routes.h"

namespace plat {

namespace {

std::vector<std::string> splitWords(std::string_view text) {
    std::vector<std::string> words;
    std::size_t pos = 0;
    while (true) {
        pos = text.find_first_not_of(" \t", pos);
        if (pos == std::string_view::npos) break;
        std::size_t end = text.find_first_of(" \t", pos);
        if (end == std::string_view::npos) end = text.size();
        words.emplace_back(text.substr(pos, end - pos));
        pos = end;
    }
    return words;
}

// The route a value of LPT1 names, opened.
OpenedRoute openRoute(std::string_view setting) {
    if (setting.empty()) return SpoolerRoute::open("");
    if (setting.starts_with("lp:")) {
        const std::string queue(setting.substr(3));
        if (!isQueueName(queue)) return {nullptr, PrinterStatus::device(DeviceError::GeneralFailure, "no queue name after lp:")};
        return SpoolerRoute::open(queue);
    }
    if (setting.front() == '|') {
        const auto words = splitWords(setting.substr(1));
        if (words.empty()) return {nullptr, PrinterStatus::device(DeviceError::GeneralFailure, "no command after |")};
        return CommandRoute::start(words);
    }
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
