/*
 * Waits by a plain poll that cannot cancel, reads the time limit from the environment and words a
 * duration for messages. The wait ends at the stall's deadline or sooner, and says only to go on,
 * so whoever calls it must look at the descriptor and the clock again. An unusable limit gives the
 * default rather than an error.
 */
#include "printer/printer_wait.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include <poll.h>

namespace plat {

namespace {

constexpr std::chrono::milliseconds DefaultTimeout{30'000};
constexpr double LongestTimeout = 24 * 60 * 60;  // a day, in seconds

class PlainWait final : public PrinterWait {
public:
    Outcome wait(const Stall& stall) override {
        // Rounded up: a remainder of 0.4 ms cut to 0 would make poll return at once, and the
        // caller spin until the deadline.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(stall.until - Clock::now());
        if (left.count() <= 0) return Outcome::GoOn;
        pollfd ready{stall.fd, stall.events, 0};
        ::poll(&ready, 1, static_cast<int>(left.count()));
        return Outcome::GoOn;
    }
};

}  // namespace

PrinterWait& plainWait() {
    static PlainWait wait;
    return wait;
}

std::chrono::milliseconds printerTimeout() {
    const char* value = std::getenv("LPT1_TIMEOUT");
    if (value == nullptr) return DefaultTimeout;
    const std::string_view text(value);
    // Digits, and a point with more of them.
    const std::size_t point = text.find('.');
    // True of an empty string too, so ".5" passes; "5." and "." fail on the test for a final
    // point.
    const auto digits = [](std::string_view s) { return s.find_first_not_of("0123456789") == std::string_view::npos; };
    if (text.empty() || !digits(text.substr(0, point)) ||
        (point != std::string_view::npos && (point + 1 == text.size() || !digits(text.substr(point + 1)))))
        return DefaultTimeout;
    double seconds = 0, place = 1;
    for (char c : text.substr(0, point)) seconds = seconds * 10 + (c - '0');
    if (point != std::string_view::npos)
        for (char c : text.substr(point + 1)) seconds += (c - '0') * (place /= 10);
    // Zero is refused here, and so is a digit string long enough to overflow to infinity.
    if (!(seconds > 0) || seconds > LongestTimeout) return DefaultTimeout;
    const auto ms = static_cast<long long>(seconds * 1000 + 0.5);  // positive: half up is half away
    // "0.0001" rounds to 0 ms, so it is raised to 1.
    return std::max(std::chrono::milliseconds{1}, std::chrono::milliseconds{ms});
}

std::string durationText(std::chrono::milliseconds length) {
    const long long ms = length.count();
    char text[48];
    if (ms % 1000 == 0)
        std::snprintf(text, sizeof text, "%lld second%s", ms / 1000, ms == 1000 ? "" : "s");
    else {
        // 1500 gives "1.500", then "1.5 seconds"; the remainder is not zero, so the trimming stops
        // before the point.
        std::snprintf(text, sizeof text, "%lld.%03lld", ms / 1000, ms % 1000);
        std::string s(text);
        while (s.back() == '0') s.pop_back();
        return s + " seconds";
    }
    return text;
}

}  // namespace plat
