// The printer port as a text printer on a spooler queue.
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include <unistd.h>

#include "os/notes.h"
#include "printer/epson.h"
#include "printer/pitch_store.h"
#include "routes.h"
#include "text/safe_text.h"

namespace plat {

namespace {

// Whether CUPS takes this as a queue name: printable, no blank, / \ ? ' " or #, at most 127 bytes.
bool isQueueName(std::string_view name) {
    if (name.empty() || name.size() > 127) return false;
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (c <= ' ' || c == 127 || std::strchr("/\\?'\"#", c)) return false;
    }
    return true;
}

}  // namespace

OpenedRoute SpoolerRoute::open(std::string_view setting) {
    const std::string queue(setting.substr(setting.empty() ? 0 : 3));
    if (!setting.empty() && !isQueueName(queue))
        return {nullptr, PrinterStatus::device(DeviceError::GeneralFailure, "no queue name after lp:")};
    const auto path = pitchStatePath(queue);
    if (!path) return {nullptr, PrinterStatus::device(DeviceError::GeneralFailure, "no home folder to keep its pitch in")};
    const StoredPitch stored = readPitch(*path);
    if (stored.error != 0)
        return {nullptr, PrinterStatus::system(stored.error, "cannot read its pitch from " + *path + ": " +
                                                                 std::strerror(stored.error))};
    if (stored.corrupt) {
        const std::string note = std::string(program_invocation_short_name) + ": " + safeText(*path, SafeFor::Note) +
                                 " held no pitch the printer knows; it is reset to pica (10 cpi)\n";
        plat::note(note);
    }
    std::unique_ptr<SpoolerRoute> route(new SpoolerRoute());
    route->queue_ = queue;
    route->statePath_ = *path;
    route->start_ = stored.pitch;
    route->rewrite_ = stored.corrupt;
    return {std::move(route), PrinterStatus::success()};
}

PrinterStatus SpoolerRoute::write(std::string_view bytes) {
    bytes_ += bytes;
    return PrinterStatus::success();
}

PrinterStatus SpoolerRoute::close() {
    const TextPrintout printout = interpretEpson(std::exchange(bytes_, {}), start_);
    // A job of commands alone only sets the printer: nothing goes on paper.
    if (printout.printed) {
        std::vector<std::string> words = {"lp"};
        if (!queue_.empty()) words.insert(words.end(), {"-d", queue_});
        words.insert(words.end(), {"-o", "document-format=text/plain", "-o",
                                   "cpi=" + std::to_string(printout.pitch.cpi()), "-o", "lpi=6"});
        OpenedRoute lp = CommandRoute::start(words);
        PrinterStatus status = std::move(lp.status);
        if (status.ok()) status = lp.route->write(printout.text);
        if (status.ok()) status = lp.route->close();
        if (!status.ok()) return status;
    }
    if (printout.after != start_ || rewrite_) {
        if (const int e = storePitch(statePath_, printout.after))
            return PrinterStatus::system(e, "cannot keep its pitch in " + statePath_ + ": " + std::strerror(e));
    }
    return PrinterStatus::success();
}

}  // namespace plat
