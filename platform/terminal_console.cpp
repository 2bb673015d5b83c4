#include "platform/terminal_console.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string_view>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/charset.h"
#include "platform/failures.h"
#include "platform/notes.h"
#include "platform/process.h"
#include "platform/tty.h"
#include "platform/vt.h"
#include "platform/write_all.h"

namespace plat {

namespace {
// How long the rest of an escape sequence may take to arrive before a lone
// ESC counts as the Escape key.
constexpr int EscapeWaitMs = 50;

// A terminal without cursor addressing cannot show the screen at all.
void requireCursorAddressing() {
    const char* term = std::getenv("TERM");
    if (term != nullptr && std::string_view(term) == "dumb")
        throw TerminalFailed("this terminal (TERM=dumb) cannot place the cursor", 0);
}

}  // namespace

TerminalConsole::TerminalConsole(int inFd, int outFd)
    : in_(inFd), out_(outFd), inIsTty_(isatty(inFd) != 0) {
    requireCursorAddressing();
    const std::string codeset = localeCodeset();
    renderer_.setEncoder(GlyphEncoder(codeset));
    if (auto table = highByteTable(codeset)) decoder_.setHighBytes(*table);
    tty::setup(in_, out_);
    holdNotes();  // written once the terminal is put back
    updateSize();
    renderer_.invalidate();
}

TerminalConsole::~TerminalConsole() { restore(); }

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

void TerminalConsole::handleEvents(int events) {
    if (events) drawnRevision_ = ~0ull;
    if (events & tty::Resized) {
        updateSize();
        // Terminals reflow or clip on resize: draw everything again.
        frame_ += vt::clearAll();
        renderer_.invalidate();
    }
    if (events & tty::Continued) {
        tty::resume();
        updateSize();
        renderer_.invalidate();
    }
}

void TerminalConsole::send(std::string& out) {
    const WriteResult result = writeAll(out_, out);
    out.clear();
    if (!result.ok()) throw TerminalFailed("cannot write to the terminal", result.error);
}

void TerminalConsole::draw() {
    handleEvents(tty::takeEvents());
    if (screen_.revision() == drawnRevision_ && frame_.empty()) return;  // nothing new
    drawnRevision_ = screen_.revision();
    renderer_.render(screen_, frame_);
    if (!frame_.empty()) send(frame_);
}

void TerminalConsole::beep() {
    handleEvents(tty::takeEvents());
    drawnRevision_ = screen_.revision();
    renderer_.render(screen_, frame_);
    frame_ += '\a';
    send(frame_);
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

void TerminalConsole::readInput(int timeoutMs) {
    if (ended_) return;
    pollfd fds[2] = {{in_, POLLIN, 0}, {tty::wakeFd(), POLLIN, 0}};
    int r = poll(fds, 2, timeoutMs);
    if (r <= 0) return;  // nothing, or a signal: the caller looks again
    if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) return;
    std::vector<KeyEvent> events;
    char buf[512];
    for (;;) {
        ssize_t n = ::read(in_, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n > 0) {
            decoder_.feed(std::string_view(buf, static_cast<size_t>(n)), events);
            take(events);
            if (!decoder_.midSequence()) {
                // A mark for the last letter comes in the same read: no wait for it.
                decoder_.releaseHeld(events);
                take(events);
                return;
            }
            // The rest of a sequence follows at once.
            pollfd more{in_, POLLIN, 0};
            if (poll(&more, 1, EscapeWaitMs) > 0) continue;
            decoder_.flush(events);
            take(events);
            return;
        }
        if (n < 0 && errno == EAGAIN) return;
        // End of input, or the terminal hung up.
        decoder_.flush(events);
        take(events);
        ended_ = true;
        return;
    }
}

std::optional<Key> TerminalConsole::pollKey() {
    draw();
    if (keys_.empty()) readInput(0);
    if (keys_.empty()) {
        if (ended_) throw KeyboardEnded("the keyboard input ended");
        return std::nullopt;
    }
    Key k = keys_.front();
    keys_.pop_front();
    return k;
}

Key TerminalConsole::waitKey() {
    for (;;) {
        draw();
        if (!keys_.empty()) {
            Key k = keys_.front();
            keys_.pop_front();
            return k;
        }
        if (ended_) throw KeyboardEnded("the keyboard input ended");
        readInput(-1);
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
        poll(&wake, 1, static_cast<int>(left.count()) + 1);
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
    // The next program starts with the usual signal dispositions.
    auto pipe = std::signal(SIGPIPE, SIG_DFL), fileSize = std::signal(SIGXFSZ, SIG_DFL);
    const StartResult result = execProgram(program);
    std::signal(SIGPIPE, pipe);
    std::signal(SIGXFSZ, fileSize);
    // Still here: whatever follows goes below the screen, never over it.
    tty::moveBelowScreen();
    if (!result.found) throw ProgramNotFound(program);
    throw StartFailed(program, result.error);
}

}  // namespace plat
