#pragma once
// The keyboard both consoles read: the input descriptor, the key decoder and
// the queue of keys read and not yet taken, what a refused key does, when the
// bell may sound, and the one wait of the program, for keys, a signal's
// notice, a device and the time together.
#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "term/console.h"
#include "term/key.h"
#include "term/keydecoder.h"

namespace plat {

class Keyboard {
public:
    using Clock = std::chrono::steady_clock;

    // Keys from fd; wakeFd becomes readable when a signal's notice is
    // pending (-1: none comes). keyStrings: what the terminal's keys send
    // (its description's); codeset: the terminal's character set.
    Keyboard(int fd, int wakeFd, const std::vector<std::pair<std::string, Key>>& keyStrings,
             const std::string& codeset);

    // How a refused character (one the DOS keyboard could not have typed)
    // is told: the console's beep.
    void onRefused(std::function<void()> bell) { bell_ = std::move(bell); }
    // While it holds, every key is refused (a screen that cannot be seen).
    void refuseWhile(std::function<bool()> condition) { refuseAll_ = std::move(condition); }

    bool isTerminal() const { return isTerminal_; }
    // The input ended, or the terminal hung up: no more keys will come.
    bool ended() const { return ended_; }
    // The last read filled its buffer: more of a paste may wait behind it.
    bool pasteGoesOn() const { return full_; }
    // The last read ended with a line end.
    bool lineEnded() const { return lineEnded_; }

    bool hasKey() const { return !keys_.empty(); }
    Key take();
    std::size_t queued() const { return keys_.size(); }
    // Keeps the first n keys queued, drops the rest.
    void keepFirst(std::size_t n);

    // One read of the input, blocking until it has something, and the rest
    // of a sequence that follows at once (within the escape time); the keys
    // queued. A signal that comes first ends it with nothing read.
    void read();

    // What ended a wait; none: the time came, or a signal with no notice.
    struct Woken {
        bool keys = false, notice = false, device = false;
    };
    // The one wait: for keys (when `keys`), a notice, fd ready for events
    // (fd -1: no device), until `until` (none: no end).
    Woken wait(bool keys, int fd, short events, std::optional<Clock::time_point> until) const;

    // Console::awaitDevice: each turn begins with `turn` (the console takes
    // notices and draws). Keys queued before it stay queued; keys typed
    // during it are dropped, an Escape among them gives up.
    Console::DeviceWait awaitDevice(int fd, short events, Clock::time_point until,
                                    const std::function<void()>& turn);
    // Time passes, the keys not read; each turn begins with `turn`.
    void pause(Clock::time_point until, const std::function<void()>& turn);

    // Whether the bell may sound now: once for what one read brought, and
    // reads that follow it before the bell was written share it.
    bool bellDue();
    // Output went to the terminal, with the bell if one was due.
    void written() { bellUnsent_ = false; }

private:
    void take(std::vector<KeyEvent>& events);
    // The rest of a sequence comes within the escape time.
    bool restFollows() const;

    int fd_, wakeFd_;
    bool isTerminal_;
    KeyDecoder decoder_;
    std::deque<Key> keys_;
    std::function<void()> bell_ = [] {};
    std::function<bool()> refuseAll_ = [] { return false; };
    bool ended_ = false;
    bool full_ = false;
    bool lineEnded_ = false;
    bool bellRung_ = false;    // since the last read that followed output
    bool bellUnsent_ = false;  // a bell due and not written yet
};

}  // namespace plat
