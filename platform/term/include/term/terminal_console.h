#pragma once
#include <cstdint>
#include <deque>
#include <string>

#include "term/console.h"
#include "term/keydecoder.h"
#include "term/renderer.h"

namespace plat {

// The console on the real terminal: the screen model drawn by the renderer,
// keys read from the input (a terminal in raw mode, or a script on a pipe).
class TerminalConsole : public Console {
public:
    explicit TerminalConsole(int inFd = 0, int outFd = 1);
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
    // Takes the signal handlers' notices; only once one is pending.
    void handleEvents();
    Key nextQueued();
    void updateSize();
    // Reads what the keyboard has; with `wait`, blocks until it has something
    // or a signal's notice comes.
    void readInput(bool wait);
    void take(std::vector<KeyEvent>& events);

    int in_, out_;
    bool inIsTty_;
    TextScreen screen_;
    Renderer renderer_;
    KeyDecoder decoder_;
    std::deque<Key> keys_;
    std::string frame_;
    bool ended_ = false;
    bool moreInput_ = false;  // the last read filled its buffer
    bool beeped_ = false;     // a bell since the last read that followed a frame
    std::uint64_t drawnRevision_ = ~0ull;  // the screen revision last drawn
};

}  // namespace plat
