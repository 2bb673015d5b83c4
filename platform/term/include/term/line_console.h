#pragma once
#include <memory>
#include <string>

#include "term/console.h"
#include "term/line_renderer.h"

namespace plat {

class Keyboard;

// The console in line mode: the screen model written as lines by the line
// renderer, nothing sent that places the cursor or sets a colour. On a
// terminal a typed line is read with the terminal's own editing, and a single
// key, not echoed, where the program waits for one (a line end that comes
// with it goes with it, as an editor sends a key with its Enter); from a
// pipe or a file the keys come as they are, one at a time.
class LineConsole : public Console {
public:
    // Writes in the characters of the codeset (term/charset.h).
    LineConsole(int inFd, int outFd, const std::string& codeset);
    ~LineConsole() override;
    LineConsole(const LineConsole&) = delete;
    LineConsole& operator=(const LineConsole&) = delete;

    TextScreen& screen() override { return screen_; }
    Key waitKey() override;
    void beep() override;
    void present() override;
    void pause(std::chrono::milliseconds length) override;
    DeviceWait awaitDevice(int fd, short events, std::chrono::steady_clock::time_point until) override;
    [[noreturn]] void handOff(const std::string& program) override;
    void lineFollows() override { lineAsked_ = true; }

private:
    Key nextKey(bool& lineEnded);  // lineEnded: the output goes on at a line's start
    void readKeys();
    void send();

    int out_;
    bool keysShown_ = false;  // what is typed shows without the terminal's echo
    TextScreen screen_;
    LineRenderer renderer_;
    std::unique_ptr<Keyboard> keyboard_;
    std::string text_;  // output not written yet
    bool lineAsked_ = false;      // the keys up to Enter are a typed line
    bool lineBegun_ = false;      // its prompt is written
    bool lineEndFollows_ = false; // the one key queued came with a line end
};

}  // namespace plat
