/*
 * Reads a printer setting into a route and what that route needs: a queue name, a command's words
 * or a path. Forms are tried in order, with a path as the last resort. A setting that cannot be
 * used still comes back, with the reason in unusable, which must be looked at before the route.
 */
#include "printer/setting.h"

#include <cstring>

namespace plat {

namespace {

constexpr std::string_view Blanks = " \t";

bool blanksOnly(std::string_view text) { return text.find_first_not_of(Blanks) == std::string_view::npos; }

// Quotes mean nothing here: a quoted argument with a blank in it becomes two words, quote marks
// included.
std::vector<std::string> splitWords(std::string_view text) {
    std::vector<std::string> words;
    for (std::size_t pos = 0;;) {
        pos = text.find_first_not_of(Blanks, pos);
        if (pos == std::string_view::npos) break;
        std::size_t end = text.find_first_of(Blanks, pos);
        if (end == std::string_view::npos) end = text.size();
        words.emplace_back(text.substr(pos, end - pos));
        pos = end;
    }
    return words;
}

}  // namespace

bool isQueueName(std::string_view name) {
    if (name.empty() || name.size() > 127) return false;
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        // Zero is caught by the first test; strchr would otherwise find it as the end of its list.
        if (c <= ' ' || c == 127 || std::strchr("/\\?'\"#", c)) return false;
    }
    return true;
}

PrinterSetting parseSetting(std::string_view setting) {
    PrinterSetting parsed;
    if (blanksOnly(setting)) return parsed;
    if (setting.starts_with("lp:")) {
        parsed.queue = setting.substr(3);
        if (!isQueueName(parsed.queue)) parsed.unusable = "no queue name after lp:";
        return parsed;
    }
    // front() needs a character, and the blank test above has already returned for an empty
    // setting.
    if (setting.front() == '|') {
        parsed.route = PrinterSetting::Route::Command;
        parsed.words = splitWords(setting.substr(1));
        if (parsed.words.empty()) parsed.unusable = "no command after |";
        return parsed;
    }
    parsed.route = PrinterSetting::Route::Device;
    parsed.path = setting;
    return parsed;
}

std::string printerName(std::string_view setting) {
    return blanksOnly(setting) ? "printer LPT1 (default queue)" : "printer LPT1 (" + std::string(setting) + ")";
}

}  // namespace plat
