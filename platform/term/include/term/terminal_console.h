#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "term/console.h"
#include "term/renderer.h"
#include "term/vt.h"

namespace plat {

class Keyboard;

// The console on the real terminal: the screen model drawn by the renderer,
// keys read from the input (a terminal in raw mode, or a script on a pipe).
class TerminalConsole : public Console {
public:
    // Draws in the controls of the terminal's description and in the
    // characters of its codeset (term/charset.h).
    TerminalConsole(int inFd, int outFd, const vt::Terminal& terminal, const std::string& codeset);
    ~TerminalConsole() override;
    TerminalConsole(const TerminalConsole&) = delete;
    TerminalConsole& operator=(const TerminalConsole&) = delete;

    TextScreen& screen() override { return screen_; }
    Key waitKey() override;
    void beep() override;
    void present() override { draw(); }
    void pause(std::chrono::milliseconds length) override;
    DeviceWait awaitDevice(int fd, short events, std::chrono::steady_clock::time_point until) override;
    [[noreturn]] void handOff(const std::string& program) override;

    // Draws what changed since the last frame. Keys that wait come first:
    // the console draws only once none is left, and at pauses and hand-offs.
    void draw();
    // Puts the terminal back as it was.
    void restore();

private:
    void send(std::string& out);
    // Takes the signal handlers' notices, if one is pending.
    void handleEvents();
    // Takes notices, then draws: each turn of a wait.
    void turn();
    void updateSize();
    // Until keys or a notice come.
    void waitForKeys();

    int out_;
    TextScreen screen_;
    Renderer renderer_;
    std::unique_ptr<Keyboard> keyboard_;
    std::string frame_;
    std::uint64_t drawnRevision_ = ~0ull;  // the screen revision last drawn
};

}  // namespace plat
