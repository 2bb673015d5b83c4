// The printer port as a text printer on a spooler queue.
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include <unistd.h>

#include "os/notes.h"
#include "printer/port.h"
#include "printer/pitch_store.h"
#include "printer/epson.h"
#include "text/safe_text.h"

namespace plat {

bool isQueueName(std::string_view name) {
    if (name.empty() || name.size() > 127) return false;
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (c <= ' ' || c == 127 || std::strchr("/\\?'\"#", c)) return false;
    }
    return true;
}

PrinterStatus PrinterPort::openText(const std::string& queue) {
    const auto path = pitchStatePath(queue);
    if (!path) return fail(DeviceError::GeneralFailure, "no home folder to keep its pitch in");
    const StoredPitch stored = readPitch(*path);
    if (stored.error != 0)
        return PrinterStatus::system(stored.error,
                                     name_ + ": cannot read its pitch from " + *path + ": " + std::strerror(stored.error));
    if (stored.corrupt) {
        const std::string note = std::string(program_invocation_short_name) + ": " + safeText(*path, SafeFor::Note) +
                                 " held no pitch the printer knows; it is reset to pica (10 cpi)\n";
        plat::note(note);
    }
    text_ = TextJob{queue, *path, stored.pitch, stored.corrupt, {}};
    return PrinterStatus::success();
}

PrinterStatus PrinterPort::closeText() {
    const TextJob job = std::move(*std::exchange(text_, std::nullopt));
    const TextPrintout printout = interpretEpson(job.bytes, job.start);
    // A job of commands alone only sets the printer: nothing goes on paper.
    if (printout.printed) {
        std::vector<std::string> words = {"lp"};
        if (!job.queue.empty()) words.insert(words.end(), {"-d", job.queue});
        words.insert(words.end(), {"-o", "document-format=text/plain", "-o",
                                   "cpi=" + std::to_string(printout.pitch.cpi()), "-o", "lpi=6"});
        PrinterStatus status = startCommand(words);
        if (status.ok()) status = write(printout.text);
        if (status.ok()) status = close();
        if (!status.ok()) return status;
    }
    if (printout.after != job.start || job.rewrite) {
        if (const int e = storePitch(job.statePath, printout.after))
            return PrinterStatus::system(e, name_ + ": cannot keep its pitch in " + job.statePath + ": " +
                                                std::strerror(e));
    }
    return PrinterStatus::success();
}

}  // namespace plat
