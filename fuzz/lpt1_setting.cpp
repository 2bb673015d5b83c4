// The value of LPT1, read (printer/setting.h), on any bytes.
// - empty or blanks alone is the default queue, and the printer's name says so;
// - "lp:" is a queue, usable exactly when CUPS would take the name, and then
//   its pitch is kept in a file of the state folder, named for the queue;
// - "|" is a command: its words are what follows, split at blanks, none empty
//   or holding a blank, and it is usable exactly when there is a word;
// - anything else is that path, unchanged, always usable;
// - the printer's name holds the value as it stands.
#include <cstdlib>
#include <string>

#include "printer/pitch_store.h"
#include "printer/setting.h"
#include "support.h"

namespace {

constexpr std::size_t MaxBytes = 1024;
const std::string StateHome = "/fuzz-state";

bool blank(char c) { return c == ' ' || c == '\t'; }

// CUPS's rule for a queue name, written out once more.
bool queueName(std::string_view name) {
    if (name.empty() || name.size() > 127) return false;
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c == 0x7F || c == '/' || c == '\\' || c == '?' || c == '\'' || c == '"' || c == '#')
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ::setenv("XDG_STATE_HOME", StateHome.c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > MaxBytes) return 0;
    const std::string_view value = fuzz::bytes(data, size);
    const plat::PrinterSetting s = plat::parseSetting(value);
    const std::string name = plat::printerName(value);
    const std::string detail = fuzz::escaped(value);
    using Route = plat::PrinterSetting::Route;

    const bool blanks = value.find_first_not_of(" \t") == std::string_view::npos;
    if (blanks) {
        if (s.route != Route::Spooler || !s.queue.empty() || !s.unusable.empty())
            fuzz::fail("blanks alone are the default queue", detail);
        if (name != "printer LPT1 (default queue)") fuzz::fail("the default queue is named so", detail);
        return 0;
    }
    if (name != "printer LPT1 (" + std::string(value) + ")") fuzz::fail("the name holds the value as it stands", detail);

    if (value.starts_with("lp:")) {
        if (s.route != Route::Spooler || s.queue != value.substr(3)) fuzz::fail("lp: is the queue after it", detail);
        if (queueName(s.queue) != s.unusable.empty()) fuzz::fail("a queue is usable exactly when CUPS takes its name", detail);
        if (s.unusable.empty()) {
            const auto path = plat::pitchStatePath(s.queue);
            if (!path || *path != StateHome + "/mnemovar/queue-" + s.queue + ".pitch")
                fuzz::fail("a queue's pitch is kept in the state folder, in a file named for it", detail);
        }
        return 0;
    }
    if (value.front() == '|') {
        if (s.route != Route::Command) fuzz::fail("| is a command", detail);
        if (s.words.empty() != !s.unusable.empty()) fuzz::fail("a command is usable exactly when it has a word", detail);
        std::string joined, rest;
        for (const std::string& word : s.words) {
            if (word.empty() || word.find_first_of(" \t") != std::string::npos)
                fuzz::fail("a word is not empty and holds no blank", detail);
            joined += word + " ";
        }
        // The text after the bar with every run of blanks one blank, and one at the end.
        bool wasBlank = true;
        for (const char c : value.substr(1)) {
            if (blank(c) && !wasBlank) rest += ' ';
            if (!blank(c)) rest += c;
            wasBlank = blank(c);
        }
        if (!rest.empty() && rest.back() != ' ') rest += ' ';
        if (joined != rest) fuzz::fail("the words are what follows the bar, split at blanks", detail);
        return 0;
    }
    if (s.route != Route::Device || s.path != value || !s.unusable.empty())
        fuzz::fail("anything else is that path, unchanged", detail);
    return 0;
}
