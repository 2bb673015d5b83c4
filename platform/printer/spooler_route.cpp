// The printer port as a text printer on a spooler queue.
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include "os/notes.h"
#include "printer/epson.h"
#include "printer/pitch_store.h"
#include "routes.h"
#include "text/safe_text.h"

namespace plat {

namespace {

// What a program wrote to its standard output and error, together.
std::string allOutput(int fd) {
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = ::pread(fd, buf, sizeof buf, static_cast<off_t>(out.size()))) > 0;)
        out.append(buf, static_cast<std::size_t>(n));
    return out;
}

bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Whether the lines of `listing` hold the queue; CUPS names are the same in any case.
bool listed(std::string_view listing, std::string_view queue) {
    for (std::size_t at = 0; at < listing.size();) {
        std::size_t end = listing.find('\n', at);
        if (end == std::string_view::npos) end = listing.size();
        if (sameName(listing.substr(at, end - at), queue)) return true;
        at = end + 1;
    }
    return false;
}

std::string program() { return program_invocation_short_name; }

// A text job's margins, in points (72 an inch): within what any printer can
// print, so that the text filter never lays out a character where a printer
// cannot put it.
constexpr int MarginPoints = 36;

}  // namespace

OpenedRoute SpoolerRoute::open(const std::string& queue) {
    const auto path = pitchStatePath(queue);
    if (!path) return {nullptr, PrinterStatus::device(DeviceError::GeneralFailure, "no home folder to keep its pitch in")};
    const StoredPitch stored = readPitch(*path);
    if (stored.error != 0)
        return {nullptr, PrinterStatus::system(stored.error, "cannot read its pitch from " + *path + ": " +
                                                                 std::strerror(stored.error))};
    if (stored.corrupt)
        note(program() + ": " + safeText(*path, SafeFor::Note) +
             " held no pitch the printer knows; it is reset to pica (10 cpi)\n");
    std::unique_ptr<SpoolerRoute> route(new SpoolerRoute());
    route->queue_ = queue;
    route->statePath_ = *path;
    route->start_ = stored.pitch;
    route->rewrite_ = stored.corrupt;
    return {std::move(route), PrinterStatus::success()};
}

PrinterStatus SpoolerRoute::write(std::string_view bytes, Patience&) {
    bytes_ += bytes;
    return PrinterStatus::success();
}

PrinterStatus SpoolerRoute::queueThere(Patience& patience) const {
    // The default queue as lp finds it (LPDEST, PRINTER, lpoptions, the
    // scheduler's), in words of a known language; a named one among all.
    const std::vector<std::string> words = queue_.empty() ? std::vector<std::string>{"lpstat", "-d"}
                                                          : std::vector<std::string>{"lpstat", "-e"};
    const Descriptor output = aboveStdio(::memfd_create("lpstat-output", MFD_CLOEXEC));
    if (!output) return PrinterStatus::device(DeviceError::GeneralFailure, std::strerror(errno));
    ChildProgram lpstat = ChildProgram::start(words, {-1, output.get(), output.get()}, {"LC_ALL=C"});
    if (!lpstat.running())
        return PrinterStatus::device(DeviceError::GeneralFailure,
                                     "cannot start lpstat: " + std::string(std::strerror(lpstat.failure().error)));
    const ProgramEnd end = awaitProgram(lpstat, patience);
    if (end.stall != Patience::Result::Ready) return patience.gaveUp(end.stall, "lpstat was ended");
    const std::string said = allOutput(output.get());
    const bool answered = end.status != -1 && WIFEXITED(end.status) && WEXITSTATUS(end.status) == 0;
    constexpr std::string_view DefaultIs = "system default destination: ";
    if (queue_.empty()) {
        if (answered && said.starts_with(DefaultIs)) return PrinterStatus::success();
        const std::string why = safeText(said, SafeFor::QuotedOutput);
        return PrinterStatus::device(DeviceError::NotReady,
                                     "the spooler has no default queue" + (why.empty() ? "" : ": " + why));
    }
    if (answered && listed(said, queue_)) return PrinterStatus::success();
    const std::string why = answered ? "" : safeText(said, SafeFor::QuotedOutput);
    return PrinterStatus::device(DeviceError::NotReady,
                                 "the spooler has no queue " + queue_ + (why.empty() ? "" : ": " + why));
}

PrinterStatus SpoolerRoute::close(Patience& patience) {
    const TextPrintout printout = interpretEpson(std::exchange(bytes_, {}), start_);
    if (printout.printed) {
        std::vector<std::string> words = {"lp"};
        if (!queue_.empty()) words.insert(words.end(), {"-d", queue_});
        // The title names the job in the queue, and the file a PDF printer
        // makes: TitlePref=1 has Debian's PDF printer name it from the title
        // itself, not from what it reads of it in the job's PostScript.
        words.insert(words.end(), {"-t", program(), "-o", "TitlePref=1", "-o", "document-format=text/plain", "-o",
                                   "cpi=" + std::to_string(printout.pitch.cpi()), "-o", "lpi=6"});
        // Margins of half an inch, as on a sheet from any printer: the text
        // filter takes a driver's printable area as the margins, and a PDF
        // printer's is the whole sheet.
        for (const char* side : {"left", "right", "top", "bottom"})
            words.insert(words.end(), {"-o", std::string("page-") + side + "=" + std::to_string(MarginPoints)});
        OpenedRoute lp = CommandRoute::start(words);
        PrinterStatus status = std::move(lp.status);
        if (status.ok()) status = lp.route->write(printout.text, patience);
        if (status.ok()) status = lp.route->close(patience);
        if (!status.ok()) return status;
    } else if (PrinterStatus there = queueThere(patience); !there.ok()) {
        // A job of commands alone only sets the printer: nothing goes on
        // paper, so nothing else would find the printer missing.
        return there;
    }
    if (printout.after != start_ || rewrite_) {
        if (const int e = storePitch(statePath_, printout.after)) {
            const std::string where = statePath_ + ": " + std::strerror(e);
            if (!printout.printed) return PrinterStatus::system(e, "cannot keep its pitch in " + where);
            // The spooler has the job, so it is printed; only the next one may come out at another pitch.
            const std::string queue = queue_.empty() ? "the default queue" : "the queue " + queue_;
            note(program() + ": " + safeText("the printout went to " + queue + ", but its pitch could not be kept in " + where,
                                             SafeFor::Note) + "\n");
        }
    }
    return PrinterStatus::success();
}

}  // namespace plat
