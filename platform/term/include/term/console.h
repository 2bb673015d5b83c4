#pragma once
#include <chrono>
#include <string>

#include "term/key.h"
#include "term/screen.h"

namespace plat {

// The machine the programs run on: a text screen, a keyboard, a speaker and
// the means to hand the process over to another program. The real one draws
// on the terminal; the tests use a scripted one.
class Console {
public:
    virtual ~Console() = default;

    virtual TextScreen& screen() = 0;

    // Blocks until a key arrives; the screen is drawn first. A typed character
    // that has no code page 437 form is refused with a beep and never returned.
    virtual Key waitKey() = 0;

    // The keys the next waits are for, up to Enter, make a typed line
    // (Runtime::inputLine); a console may read them as a line.
    virtual void lineFollows() {}

    virtual void beep() = 0;
    // Shows the screen as it is now; used before a step that can take time.
    virtual void present() = 0;
    // The screen is drawn, then time passes; the keyboard is not read meanwhile.
    virtual void pause(std::chrono::milliseconds length) = 0;

    // What awaitDevice came to.
    enum class DeviceWait { Ready, Escape, TimedOut };
    // The screen is drawn, then waits until fd is ready for events (as poll(2)
    // says; with fd -1 only time counts), until the Escape key is pressed, or
    // until the time `until` comes. Other keys pressed meanwhile do nothing;
    // keys typed before it began still wait for waitKey.
    virtual DeviceWait awaitDevice(int fd, short events, std::chrono::steady_clock::time_point until) = 0;

    // Puts the terminal back and replaces this process with the named program.
    [[noreturn]] virtual void handOff(const std::string& program) = 0;
};

}  // namespace plat
