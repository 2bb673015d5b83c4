#include "term/line_console.h"

#include <unistd.h>

#include "keyboard.h"
#include "line_tty.h"
#include "os/process.h"
#include "os/write_all.h"
#include "term/charset.h"
#include "term/failures.h"

namespace plat {

LineConsole::LineConsole(int inFd, int outFd, const std::string& codeset)
    : out_(outFd),
      // Typed text shows where the output goes only when both are the terminal.
      renderer_(isatty(inFd) != 0 && isatty(outFd) != 0, GlyphEncoder(codeset)),
      keyboard_(std::make_unique<Keyboard>(inFd, -1, std::vector<std::pair<std::string, Key>>{}, codeset)) {
    keyboard_->onRefused([this] { beep(); });
    // A terminal that does not echo has its input shown by what runs it (an
    // editor's shell buffer), keys too.
    if (keyboard_->isTerminal()) keysShown_ = !lineTty::take(inFd) && isatty(outFd) != 0;
}

LineConsole::~LineConsole() {
    renderer_.endLine(text_);
    writeAll(out_, text_);
    lineTty::restore();
}

void LineConsole::send() {
    const WriteResult result = writeAll(out_, text_);
    text_.clear();
    keyboard_->written();
    if (!result.ok()) throw TerminalFailed("cannot write to the terminal", result.error);
}

Key LineConsole::waitKey() {
    if (!lineBegun_) {
        renderer_.atWait(screen_, text_);
        send();
        lineBegun_ = lineAsked_;
    }
    bool lineEnded = false;
    const Key key = nextKey(lineEnded);
    if (!lineAsked_) {
        if (keysShown_) renderer_.keyShown(screen_, key, lineEnded);
    } else if (key.is(Key::Enter)) {
        renderer_.lineTyped(screen_, text_);
        send();
        lineAsked_ = lineBegun_ = false;
    }
    return key;
}

Key LineConsole::nextKey(bool& lineEnded) {
    while (!keyboard_->hasKey()) {
        if (keyboard_->ended()) throw KeyboardEnded("the keyboard input ended");
        readKeys();
    }
    const Key key = keyboard_->take();
    lineEnded = key.is(Key::Enter) || (lineEndFollows_ && !keyboard_->hasKey());
    if (!keyboard_->hasKey()) lineEndFollows_ = false;
    return key;
}

void LineConsole::readKeys() {
    // A key alone where the program waits for one; else the terminal's own line.
    const bool singleKey = keyboard_->isTerminal() && !lineAsked_;
    if (singleKey) lineTty::singleKeys(true);
    const std::size_t before = keyboard_->queued();
    keyboard_->read();
    if (singleKey) lineTty::singleKeys(false);
    // A key that came in a line (an editor's shell buffer sends what was typed
    // with its line end): the rest of the line goes with it. On a terminal
    // that echoes, keys typed ahead wait for the next read, as on the screen.
    if (singleKey && keysShown_ && keyboard_->lineEnded() && keyboard_->queued() > before) {
        keyboard_->keepFirst(before + 1);
        lineEndFollows_ = true;
    }
}

void LineConsole::beep() {
    // One bell for what one read of the keyboard brought.
    if (!keyboard_->bellDue()) return;
    if (!lineBegun_) renderer_.atPoint(screen_, text_);
    text_ += '\a';
    send();
}

void LineConsole::present() {
    if (lineBegun_) return;
    renderer_.atPoint(screen_, text_);
    send();
}

void LineConsole::pause(std::chrono::milliseconds length) {
    present();
    keyboard_->pause(std::chrono::steady_clock::now() + length, [] {});
}

Console::DeviceWait LineConsole::awaitDevice(int fd, short events, std::chrono::steady_clock::time_point until) {
    present();
    // Esc counts at once, without its Enter.
    if (keyboard_->isTerminal()) lineTty::singleKeys(true);
    const DeviceWait result = keyboard_->awaitDevice(fd, events, until, [] {});
    if (keyboard_->isTerminal()) lineTty::singleKeys(false);
    return result;
}

void LineConsole::handOff(const std::string& program) {
    renderer_.atPoint(screen_, text_);
    renderer_.endLine(text_);
    send();
    lineTty::restore();
    const StartResult result = execProgram(program);
    if (!result.found) throw ProgramNotFound(program);
    throw StartFailed(program, result.error);
}

}  // namespace plat
