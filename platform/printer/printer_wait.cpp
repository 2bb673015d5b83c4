/*
 * Supplies a plain way to wait for a printer, the limit for a wait without progress, and the words
 * for such a length of time. PlainWait only pauses until the descriptor is ready or the deadline
 * comes and answers GoOn either way, so it never cancels.
 */
#include "printer/printer_wait.h"

#include <charconv>
#include <cmath>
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
        // Rounded up, so that a rest of 0.4 ms still polls for 1 ms; rounded down it would count
        // as no time left.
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
    // An empty part passes, so ".5" is half a second. The check keeps out signs, "inf" and "1e3",
    // which from_chars could take.
    const auto digits = [](std::string_view s) { return s.find_first_not_of("0123456789") == std::string_view::npos; };
    if (text.empty() || !digits(text.substr(0, point)) ||
        (point != std::string_view::npos && (point + 1 == text.size() || !digits(text.substr(point + 1)))))
        return DefaultTimeout;
    double seconds = 0;
    if (std::from_chars(text.data(), text.data() + text.size(), seconds).ec != std::errc{} || !(seconds > 0) ||
        seconds > LongestTimeout)
        return DefaultTimeout;
    // A tiny value such as 0.0001 rounds to 0 ms and is raised to 1.
    return std::max(std::chrono::milliseconds{1}, std::chrono::milliseconds{std::llround(seconds * 1000)});
}

std::string durationText(std::chrono::milliseconds length) {
    const long long ms = length.count();
    char text[48];
    if (ms % 1000 == 0)
        std::snprintf(text, sizeof text, "%lld second%s", ms / 1000, ms == 1000 ? "" : "s");
    else {
        // 1500 ms gives "1.500", cut to "1.5 seconds". The remainder is not zero here, so the
        // cutting stops before the point.
        std::snprintf(text, sizeof text, "%lld.%03lld", ms / 1000, ms % 1000);
        std::string s(text);
        while (s.back() == '0') s.pop_back();
        return s + " seconds";
    }
    return text;
}

}  // namespace plat
