#include "term/terminal_console.h"

#include <sys/ioctl.h>

#include "keyboard.h"
#include "os/notes.h"
#include "os/process.h"
#include "os/write_all.h"
#include "term/charset.h"
#include "term/failures.h"
#include "term/tty.h"

namespace plat {

TerminalConsole::TerminalConsole(int inFd, int outFd, const vt::Terminal& terminal, const std::string& codeset)
    : out_(outFd) {
    // Whether the terminal can show the screen at all is asked before (display.h).
    renderer_.setTerminal(terminal);
    renderer_.setEncoder(GlyphEncoder(codeset, terminal));
    tty::setup(inFd, out_, terminal);
    keyboard_ = std::make_unique<Keyboard>(inFd, tty::wakeFd(), terminal.keys(), codeset);
    keyboard_->onRefused([this] { beep(); });
    // The screen it would act on cannot be seen.
    keyboard_->refuseWhile([this] { return renderer_.terminalTooSmall(); });
    holdNotes();  // written once the terminal is put back
    updateSize();
    renderer_.screenErased();  // the set-up ends with an erase
}

TerminalConsole::~TerminalConsole() {
    // A beep not sent yet still sounds, with the screen it went with.
    if (!frame_.empty()) writeAll(out_, frame_);
    restore();
}

void TerminalConsole::restore() {
    tty::restore();
    releaseNotes();
}

void TerminalConsole::updateSize() {
    winsize ws{};
    if (ioctl(out_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
        renderer_.setTerminalSize(ws.ws_row, ws.ws_col);
    else
        renderer_.setTerminalSize(Renderer::TermRows, Renderer::TermCols);
}

void TerminalConsole::handleEvents() {
    if (!tty::eventsPending()) return;
    const int events = tty::takeEvents();
    if (events) drawnRevision_ = ~0ull;
    if (events & tty::Resized) {
        updateSize();
        // Terminals reflow or clip on resize: draw everything again.
        frame_ += renderer_.terminal().clearAll();
        renderer_.screenErased();
    }
    // Continued in the background, the program leaves the terminal alone
    // until it is brought back (its next read of the keyboard stops it).
    if ((events & tty::Continued) && tty::resume()) {
        updateSize();
        frame_.clear();  // made for a terminal that has been set up afresh since
        renderer_.invalidate();
    }
}

void TerminalConsole::turn() {
    handleEvents();
    draw();
}

void TerminalConsole::send(std::string& out) {
    const WriteResult result = writeAll(out_, out);
    out.clear();
    keyboard_->written();
    if (!result.ok()) throw TerminalFailed("cannot write to the terminal", result.error);
}

void TerminalConsole::draw() {
    if (!tty::active()) return;  // the terminal is another job's now
    if (screen_.revision() == drawnRevision_ && frame_.empty()) return;  // nothing new
    drawnRevision_ = screen_.revision();
    renderer_.render(screen_, frame_);
    if (!frame_.empty()) send(frame_);
}

void TerminalConsole::beep() {
    // One bell for what one read of the keyboard brought, however many keys
    // were refused (a paste past the end of a line).
    if (!keyboard_->bellDue()) return;
    // The bell goes out with the next frame, just before it, so that a beep
    // and the note after it take one write and one frame.
    frame_ += renderer_.terminal().fixed().bel;
}

void TerminalConsole::waitForKeys() {
    // A notice that came while the program was busy: what it changed is
    // drawn before any wait.
    if (tty::eventsPending()) return;
    // The terminal is another job's: the read stops the program until it is
    // brought back (and its continue ends the read).
    if (!tty::active() && keyboard_->isTerminal()) return keyboard_->read();
    const Keyboard::Woken woken = keyboard_->wait(true, -1, 0, std::nullopt);
    if (woken.keys) keyboard_->read();
}

Key TerminalConsole::waitKey() {
    for (;;) {
        if (keyboard_->hasKey()) return keyboard_->take();
        if (keyboard_->ended()) {
            draw();
            throw KeyboardEnded("the keyboard input ended");
        }
        if (keyboard_->pasteGoesOn()) {
            // A paste goes on: no frame until it is all taken.
            if (keyboard_->wait(true, -1, 0, Keyboard::Clock::now()).keys) {
                keyboard_->read();
                continue;
            }
        }
        turn();
        waitForKeys();
    }
}

void TerminalConsole::pause(std::chrono::milliseconds length) {
    keyboard_->pause(Keyboard::Clock::now() + length, [this] { turn(); });
}

Console::DeviceWait TerminalConsole::awaitDevice(int fd, short events, std::chrono::steady_clock::time_point until) {
    return keyboard_->awaitDevice(fd, events, until, [this] { turn(); });
}

void TerminalConsole::handOff(const std::string& program) {
    // The next program finds the screen as this one left it, cursor included.
    const bool visible = screen_.cursorVisible();
    screen_.setCursorVisible(true);
    draw();
    screen_.setCursorVisible(visible);
    tty::restore(false, true);
    if (haveNotes()) {
        tty::moveBelowScreen();
        releaseNotes();
    }
    const StartResult result = execProgram(program);
    // Still here: whatever follows goes below the screen, never over it.
    tty::moveBelowScreen();
    if (!result.found) throw ProgramNotFound(program);
    throw StartFailed(program, result.error);
}

}  // namespace plat
