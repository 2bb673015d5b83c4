#include "term/terminal_console.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string_view>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "key_reading.h"
#include "term/charset.h"
#include "term/failures.h"
#include "os/notes.h"
#include "os/process.h"
#include "term/tty.h"
#include "term/vt.h"
#include "os/write_all.h"

namespace plat {

TerminalConsole::TerminalConsole(int inFd, int outFd)
    : in_(inFd), out_(outFd), inIsTty_(isatty(inFd) != 0) {
    // Whether the terminal can show the screen at all is asked before (display.h).
    const vt::Terminal terminal = vt::Terminal::describe(std::getenv("TERM"));
    const std::string codeset = localeCodeset();
    renderer_.setTerminal(terminal);
    renderer_.setEncoder(GlyphEncoder(codeset, terminal));
    decoder_.setKeyStrings(terminal.keys());
    if (auto table = highByteTable(codeset)) decoder_.setHighBytes(*table);
    tty::setup(in_, out_, terminal);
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
    tty::readsBlockAgain();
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

void TerminalConsole::send(std::string& out) {
    const WriteResult result = writeAll(out_, out);
    out.clear();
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
    if (beeped_) return;
    beeped_ = true;
    // The bell goes out with the next frame, just before it, so that a beep
    // and the note after it take one write and one frame.
    frame_ += renderer_.terminal().fixed().bel;
}

void TerminalConsole::take(std::vector<KeyEvent>& events) {
    for (const KeyEvent& e : events) {
        if (e.kind == KeyEvent::Kind::Refused) {
            beep();
        } else if (renderer_.terminalTooSmall()) {
            beep();  // the screen it would act on cannot be seen
        } else if (!inIsTty_ && e.key.is(3)) {
            std::raise(SIGINT);  // Ctrl-C from a script is a break too
        } else {
            keys_.push_back(e.key);
        }
    }
    events.clear();
}

void TerminalConsole::readInput(bool wait) {
    if (ended_) return;
    // A notice that came while the program was busy: what it changed is
    // drawn before any wait.
    if (tty::eventsPending()) {
        handleEvents();
        if (wait) return;
    }
    // Keys come through the program's own description of the terminal, whose
    // blocking read a signal's notice ends (tty.h); any other input is read
    // once poll() says it has something, the notices polled beside it.
    const int own = tty::keyboardFd();
    const int from = own >= 0 ? own : in_;
    if (!wait || own < 0) {
        pollfd fds[2] = {{from, POLLIN, 0}, {tty::wakeFd(), POLLIN, 0}};
        if (poll(fds, wait ? 2 : 1, wait ? -1 : 0) <= 0 || fds[0].revents == 0) {
            moreInput_ = false;
            if (wait && tty::eventsPending()) handleEvents();
            return;
        }
    }
    std::vector<KeyEvent> events;
    char buf[512];
    for (;;) {
        ssize_t n = ::read(from, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n > 0) {
            // After a frame went out a bell may sound again; the pieces of a
            // paste, read with no frame between them, share one.
            if (frame_.empty()) beeped_ = false;
            // A full buffer: more of a paste may be waiting behind it.
            moreInput_ = static_cast<size_t>(n) == sizeof buf;
            decoder_.feed(std::string_view(buf, static_cast<size_t>(n)), events);
            take(events);
            if (!keyReading::complete(from, decoder_, events)) continue;
            take(events);
            return;
        }
        moreInput_ = false;
        if (n < 0 && errno == EAGAIN) {
            // A notice: taken, and the caller draws.
            if (tty::eventsPending()) break;
            if (!wait) return;
            // A notice already taken left the reads non-blocking; or the
            // input was given so: wait for it here.
            tty::readsBlockAgain();
            if (tty::eventsPending()) break;
            if (own >= 0) continue;
            pollfd fds[2] = {{from, POLLIN, 0}, {tty::wakeFd(), POLLIN, 0}};
            poll(fds, 2, -1);
            if (tty::eventsPending()) break;
            continue;
        }
        // End of input, or the terminal hung up.
        decoder_.flush(events);
        take(events);
        ended_ = true;
        return;
    }
    handleEvents();
}

Key TerminalConsole::nextQueued() {
    Key k = keys_.front();
    keys_.pop_front();
    return k;
}

Key TerminalConsole::waitKey() {
    for (;;) {
        if (!keys_.empty()) return nextQueued();
        if (ended_) {
            draw();
            throw KeyboardEnded("the keyboard input ended");
        }
        if (moreInput_) {
            readInput(false);  // a paste goes on: no frame until it is all taken
            continue;
        }
        draw();
        readInput(true);
    }
}

void TerminalConsole::pause(std::chrono::milliseconds length) {
    using clock = std::chrono::steady_clock;
    const auto until = clock::now() + length;
    for (;;) {
        draw();
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - clock::now());
        if (left.count() <= 0) return;
        pollfd wake{tty::wakeFd(), POLLIN, 0};
        if (poll(&wake, 1, static_cast<int>(left.count()) + 1) > 0 || tty::eventsPending())
            handleEvents();
    }
}

Console::DeviceWait TerminalConsole::awaitDevice(int fd, short events, std::chrono::steady_clock::time_point until) {
    using clock = std::chrono::steady_clock;
    const std::size_t typedBefore = keys_.size();
    for (;;) {
        draw();
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - clock::now());
        if (left.count() <= 0) return DeviceWait::TimedOut;
        const int keyboard = tty::keyboardFd() >= 0 ? tty::keyboardFd() : in_;
        pollfd fds[3] = {{fd, events, 0}, {tty::wakeFd(), POLLIN, 0}, {ended_ ? -1 : keyboard, POLLIN, 0}};
        const int ready = poll(fds, 3, static_cast<int>(left.count()));
        if (tty::eventsPending()) handleEvents();
        if (ready > 0 && fds[2].revents != 0) {
            // Typed while it waits: an Escape gives up, any other key does nothing.
            readInput(false);
            if (keyReading::escapeAmongDropped(keys_, typedBefore)) return DeviceWait::Escape;
        }
        if (ready > 0 && fd >= 0 && fds[0].revents != 0) return DeviceWait::Ready;
    }
}

void TerminalConsole::handOff(const std::string& program) {
    // The next program finds the screen as this one left it, cursor included.
    const bool visible = screen_.cursorVisible();
    screen_.setCursorVisible(true);
    draw();
    screen_.setCursorVisible(visible);
    tty::restore(false);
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
