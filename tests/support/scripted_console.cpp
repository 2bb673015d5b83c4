/*
 * Plays the user to a program written against plat::Console and logs what the program does.
 * Scripted keys wait in two queues, one that waitKey takes from the front and one that awaitDevice
 * empties. Each logged event carries a copy of the screen at that moment, and the query methods
 * search that log afterwards. A script that runs dry and a hand-off both leave the program as
 * exceptions, which run turns into its return value, so keys must be queued before they are asked
 * for.
 */
#include "support/scripted_console.h"

#include <poll.h>

namespace testing_support {

void ScriptedConsole::type(std::string_view text) {
    for (char c : text) {
        // char may be signed; the cast keeps a code page 437 byte such as 0x82 at 130.
        auto code = static_cast<std::uint8_t>(c);
        keys_.push_back(plat::Key::character(c == '\n' ? plat::Key::Enter : code));
    }
}

void ScriptedConsole::typeLine(std::string_view text) {
    type(text);
    press(plat::Key::character(plat::Key::Enter));
}

void ScriptedConsole::press(plat::Key key) { keys_.push_back(key); }

void ScriptedConsole::pressDuringWait(plat::Key key) { duringWait_.push_back(key); }

plat::Key ScriptedConsole::waitKey() {
    // Thrown before anything is logged, so the log holds only keys really delivered.
    if (keys_.empty()) throw ScriptEnded();
    plat::Key k = keys_.front();
    keys_.pop_front();
    events_.push_back({Event::Kind::KeyRead, {}, k, {}, screen_});
    return k;
}

void ScriptedConsole::beep() { events_.push_back({Event::Kind::Beep, {}, {}, {}, screen_}); }

void ScriptedConsole::present() { events_.push_back({Event::Kind::Present, {}, {}, {}, screen_}); }

void ScriptedConsole::pause(std::chrono::milliseconds length) {
    events_.push_back({Event::Kind::Pause, length, {}, {}, screen_});
}

plat::Console::DeviceWait ScriptedConsole::awaitDevice(int fd, short events,
                                                       std::chrono::steady_clock::time_point until) {
    events_.push_back({Event::Kind::DeviceWait, {}, {}, {}, screen_});
    bool escape = false;
    // Drains the whole queue even after an Escape, so later keys are logged as read too.
    for (; !duringWait_.empty(); duringWait_.pop_front()) {
        events_.push_back({Event::Kind::KeyRead, {}, duringWait_.front(), {}, screen_});
        escape = escape || duringWait_.front().is(plat::Key::Escape);
    }
    if (escape) return DeviceWait::Escape;
    // Rounded up, so 0.4 ms left still polls for 1 ms. A passed deadline gives zero or less and
    // skips poll, which would wait forever on a negative timeout.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    pollfd device{fd, events, 0};
    // poll ignores a negative fd, so without a device this just sleeps until the deadline.
    if (left.count() > 0 && ::poll(&device, 1, static_cast<int>(left.count())) > 0 && fd >= 0)
        return DeviceWait::Ready;
    return DeviceWait::TimedOut;
}

void ScriptedConsole::handOff(const std::string& program) {
    events_.push_back({Event::Kind::HandOff, {}, {}, program, screen_});
    throw HandedOff(program);
}

int ScriptedConsole::count(Event::Kind kind) const {
    int n = 0;
    for (const Event& e : events_) n += e.kind == kind;
    return n;
}

// The pointer leads into events_, so the next logged event may invalidate it.
const plat::TextScreen* ScriptedConsole::screenAtFirstRead(std::uint8_t ch) const {
    for (const Event& e : events_)
        if (e.kind == Event::Kind::KeyRead && e.key.is(ch)) return &e.screen;
    return nullptr;
}

const plat::TextScreen* ScriptedConsole::screenAtLastRead(std::uint8_t ch) const {
    for (auto e = events_.rbegin(); e != events_.rend(); ++e)
        if (e->kind == Event::Kind::KeyRead && e->key.is(ch)) return &e->screen;
    return nullptr;
}

std::vector<const ScriptedConsole::Event*> ScriptedConsole::all(Event::Kind kind) const {
    std::vector<const Event*> found;
    for (const Event& e : events_)
        if (e.kind == kind) found.push_back(&e);
    return found;
}

// Also "" when fn returns normally; other exceptions pass through.
std::string ScriptedConsole::run(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const ScriptEnded&) {
        return "";
    } catch (const HandedOff& h) {
        return h.program;
    }
    return "";
}

std::string textAt(const plat::TextScreen& screen, int row, int col, std::size_t length) {
    // Column 5 with length 3 takes indices 4 to 6; a row that ends sooner gives fewer.
    return screen.rowText(row).substr(static_cast<std::size_t>(col - 1), length);
}

std::string trimmedRow(const plat::TextScreen& screen, int row) {
    std::string s = screen.rowText(row);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

}  // namespace testing_support
