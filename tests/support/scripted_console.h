#pragma once
#include <chrono>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "term/console.h"

namespace testing_support {

// Thrown when the program waits for a key and the script has none left.
struct ScriptEnded : std::runtime_error {
    ScriptEnded() : std::runtime_error("the script has no more keys") {}
};

// Thrown in place of replacing the process.
struct HandedOff : std::runtime_error {
    explicit HandedOff(std::string p)
        : std::runtime_error("handed off to " + p), program(std::move(p)) {}
    std::string program;
};

// A console for whole-operation tests: keys come from a script, pauses are
// recorded instead of slept, and the screen is read cell by cell.
class ScriptedConsole : public plat::Console {
public:
    // What the program did besides drawing, in order.
    struct Event {
        enum class Kind { Beep, Pause, KeyRead, HandOff, Present, DeviceWait } kind;
        std::chrono::milliseconds length{0};  // a pause
        plat::Key key{};                      // a key read
        std::string program;                  // a hand-off
        plat::TextScreen screen;              // the screen at that moment
    };

    // Types code page 437 text; '\r' and '\n' are Enter.
    void type(std::string_view text);
    void typeLine(std::string_view text);  // the text, then Enter
    void press(plat::Key key);
    // A key pressed while the program waits for a device: the next
    // awaitDevice takes it (and drops it; an Escape gives up the wait).
    // Keys typed before a wait stay for waitKey, as on the real consoles.
    void pressDuringWait(plat::Key key);
    std::size_t keysLeft() const { return keys_.size() + duringWait_.size(); }

    plat::TextScreen& screen() override { return screen_; }
    plat::Key waitKey() override;
    void beep() override;
    void present() override;
    void pause(std::chrono::milliseconds length) override;
    // The keys pressed during the wait are taken; with no Escape among
    // them it waits for the device in earnest, until `until`.
    DeviceWait awaitDevice(int fd, short events, std::chrono::steady_clock::time_point until) override;
    [[noreturn]] void handOff(const std::string& program) override;

    const std::vector<Event>& events() const { return events_; }
    int count(Event::Kind kind) const;
    // The screen as the first or the last read of that character found it; null if never read.
    const plat::TextScreen* screenAtFirstRead(std::uint8_t ch) const;
    const plat::TextScreen* screenAtLastRead(std::uint8_t ch) const;
    std::vector<const Event*> all(Event::Kind kind) const;

    // Runs fn until the script runs out of keys or the program hands off;
    // returns the program handed off to, or "" when the script ended.
    std::string run(const std::function<void()>& fn);

private:
    plat::TextScreen screen_;
    std::deque<plat::Key> keys_;
    std::deque<plat::Key> duringWait_;
    std::vector<Event> events_;
};

// The text of a screen row, from a column on, for assertions (code page 437).
std::string textAt(const plat::TextScreen& screen, int row, int col, std::size_t length);
// A row without its trailing blanks.
std::string trimmedRow(const plat::TextScreen& screen, int row);

}  // namespace testing_support
