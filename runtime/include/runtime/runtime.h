#pragma once
#include <chrono>
#include <string>
#include <string_view>

#include "term/console.h"

namespace rt {

// The screen, keyboard and hand-off services of the run-time, over a console.
// Every failure is thrown as a RuntimeError; one the run cannot go on from
// (the keyboard ended, the hand-off failed) as a FatalError.
class Runtime {
public:
    static constexpr std::size_t MaxLine = 255;  // longest typed line

    explicit Runtime(plat::Console& console) : console_(console) {}

    plat::TextScreen& screen() { return console_.screen(); }

    void setWidth(int columns);                 // 40 or 80; clears the screen
    void setColour(int foreground);             // on black, the only background there is
    void clear();
    void locate(int row, int col);
    void locate(int row, int col, bool cursorVisible);
    void print(std::string_view text);          // no line end
    void printLine(std::string_view text = {}); // text, then a line end
    void printNumber(float value);              // in the number style
    void beep();
    // Sends the screen to the terminal now, before a step that can take time.
    void present();
    void pause(std::chrono::milliseconds length);

    plat::Key waitKey();  // the next key; waits without using the CPU
    // Waits for a device, the Escape key or the time (Console::awaitDevice).
    plat::Console::DeviceWait awaitDevice(int fd, short events, std::chrono::steady_clock::time_point until);

    // The prompt, "? ", a typed line; the first item of it.
    std::string inputItem(std::string_view prompt);
    // The typed line exactly; nothing shown before it.
    std::string inputLine();

    // The names of the current directory that match the pattern, in columns.
    void listFiles(std::string_view pattern);

    // That program replaces this one. When it is nowhere on PATH,
    // plat::ProgramNotFound comes through: the run simply ends.
    [[noreturn]] void handOff(const std::string& program);

private:
    plat::Console& console_;
};

}  // namespace rt
