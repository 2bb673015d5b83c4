/*
 * Keeps the pitch of each printer queue in a small text file of its own. The reader takes only the
 * exact text the writer makes, as parsePitch compares the file with formatPitch's text for each
 * pitch it knows. A missing file leaves StoredPitch as it was constructed, a failed open or read
 * sets its error, and text that matches no pitch marks it corrupt.
 */
#include "printer/pitch_store.h"

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "os/descriptor.h"
#include "os/replacement_file.h"
#include "os/state_folder.h"

namespace plat {

std::optional<std::string> pitchStatePath(std::string_view queue) {
    const std::optional<std::string> base = stateHome();
    if (!base) return std::nullopt;
    // The prefix keeps a queue that is itself called default-queue out of the default queue's
    // file.
    const std::string name = queue.empty() ? "default-queue.pitch" : "queue-" + std::string(queue) + ".pitch";
    return *base + "/mnemovar/" + name;
}

std::string formatPitch(PrinterPitch pitch) {
    return "cpi " + std::to_string(pitch.base) + (pitch.condensed ? " condensed" : "") + "\n";
}

std::optional<PrinterPitch> parsePitch(std::string_view text) {
    for (const int base : {10, 12, 15})
        for (const bool condensed : {false, true}) {
            const PrinterPitch pitch{base, condensed};
            if (text == formatPitch(pitch)) return pitch;
        }
    return std::nullopt;
}

StoredPitch readPitch(const std::string& path) {
    StoredPitch stored;
    Descriptor file;
    do file.reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    while (!file && errno == EINTR);
    if (!file) {
        if (errno != ENOENT) stored.error = errno;
        return stored;
    }
    std::string text;
    char buf[64];
    // The longest valid text, "cpi 10 condensed\n", has 17 bytes, so once more than 64 are held
    // the file cannot match and the rest stays unread.
    while (text.size() <= sizeof buf) {
        const ssize_t n = ::read(file.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) stored.error = errno;
        if (n <= 0) break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    if (stored.error != 0) return stored;
    if (const auto pitch = parsePitch(text))
        stored.pitch = *pitch;
    else
        stored.corrupt = true;
    return stored;
}

int storePitch(const std::string& path, PrinterPitch pitch) {
    if (const int e = makeFoldersFor(path)) return e;
    return replaceFile(path, formatPitch(pitch), 0600);
}

}  // namespace plat
