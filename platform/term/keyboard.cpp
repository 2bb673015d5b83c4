#include "keyboard.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <string_view>

#include <poll.h>
#include <unistd.h>

#include "term/charset.h"

namespace plat {

namespace {
// How long the rest of an escape sequence may take to arrive before a lone
// ESC counts as the Escape key.
constexpr std::chrono::milliseconds EscapeWait{50};
constexpr std::size_t ReadSize = 512;
}  // namespace

Keyboard::Keyboard(int fd, int wakeFd, const std::vector<std::pair<std::string, Key>>& keyStrings,
                   const std::string& codeset)
    : fd_(fd), wakeFd_(wakeFd), isTerminal_(isatty(fd) != 0) {
    decoder_.setKeyStrings(keyStrings);
    if (auto table = highByteTable(codeset)) decoder_.setHighBytes(*table);
}

Key Keyboard::take() {
    const Key k = keys_.front();
    keys_.pop_front();
    return k;
}

void Keyboard::keepFirst(std::size_t n) {
    if (keys_.size() > n) keys_.resize(n);
}

void Keyboard::take(std::vector<KeyEvent>& events) {
    for (const KeyEvent& e : events) {
        if (e.kind == KeyEvent::Kind::Refused || refuseAll_()) {
            bell_();
        } else if (!isTerminal_ && e.key.is(3)) {
            std::raise(SIGINT);  // Ctrl-C from a script is a break too
        } else {
            keys_.push_back(e.key);
        }
    }
    events.clear();
}

void Keyboard::read() {
    if (ended_) return;
    std::vector<KeyEvent> events;
    char buf[ReadSize];
    for (;;) {
        const ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n < 0 && errno == EINTR) return;  // the caller takes the notice
        if (n < 0 && errno == EAGAIN) {
            // An input given non-blocking: waited for here.
            if (!wait(true, -1, 0, std::nullopt).keys) return;
            continue;
        }
        if (n <= 0) {
            // End of input, or the terminal hung up.
            full_ = false;
            decoder_.flush(events);
            take(events);
            ended_ = true;
            return;
        }
        // Output went since the last bell: this read may ring its own.
        if (!bellUnsent_) bellRung_ = false;
        const std::string_view bytes(buf, static_cast<std::size_t>(n));
        full_ = bytes.size() == sizeof buf;
        lineEnded_ = bytes.back() == '\n' || bytes.back() == '\r';
        decoder_.feed(bytes, events);
        take(events);
        if (!decoder_.midSequence()) {
            // A mark for the last letter comes in the same read: no wait for it.
            decoder_.releaseHeld(events);
            take(events);
            return;
        }
        // The rest of a sequence follows at once, or a lone ESC is the Escape key.
        if (restFollows()) continue;
        decoder_.flush(events);
        take(events);
        return;
    }
}

bool Keyboard::restFollows() const {
    // The keyboard alone: a notice meanwhile must not cut a sequence short.
    const auto until = Clock::now() + EscapeWait;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
        pollfd more{fd_, POLLIN, 0};
        const int ready = ::poll(&more, 1, static_cast<int>(std::max<long long>(0, left.count())));
        if (ready > 0) return true;
        if (ready == 0 || errno != EINTR) return false;
    }
}

Keyboard::Woken Keyboard::wait(bool keys, int fd, short events, std::optional<Clock::time_point> until) const {
    int timeout = -1;
    if (until) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*until - Clock::now());
        timeout = static_cast<int>(std::max<long long>(0, left.count()));
    }
    pollfd fds[3] = {{keys && !ended_ ? fd_ : -1, POLLIN, 0}, {wakeFd_, POLLIN, 0}, {fd, events, 0}};
    Woken woken;
    if (::poll(fds, 3, timeout) <= 0) return woken;
    woken.keys = fds[0].revents != 0;
    woken.notice = fds[1].revents != 0;
    woken.device = fd >= 0 && fds[2].revents != 0;
    return woken;
}

Console::DeviceWait Keyboard::awaitDevice(int fd, short events, Clock::time_point until,
                                          const std::function<void()>& turn) {
    const std::size_t typedBefore = keys_.size();
    for (;;) {
        turn();
        if (Clock::now() >= until) return Console::DeviceWait::TimedOut;
        const Woken woken = wait(true, fd, events, until);
        if (woken.keys) {
            // Typed while it waits: an Escape gives up, any other key does nothing.
            read();
            const auto typed = keys_.begin() + static_cast<std::ptrdiff_t>(std::min(typedBefore, keys_.size()));
            const bool escape = std::any_of(typed, keys_.end(), [](const Key& k) { return k.is(Key::Escape); });
            keys_.erase(typed, keys_.end());
            if (escape) return Console::DeviceWait::Escape;
        }
        if (woken.device) return Console::DeviceWait::Ready;
    }
}

void Keyboard::pause(Clock::time_point until, const std::function<void()>& turn) {
    for (;;) {
        turn();
        if (Clock::now() >= until) return;
        wait(false, -1, 0, until);
    }
}

bool Keyboard::bellDue() {
    if (bellRung_) return false;
    bellRung_ = bellUnsent_ = true;
    return true;
}

}  // namespace plat
