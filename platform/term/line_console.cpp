#include "term/line_console.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <string_view>
#include <thread>
#include <poll.h>
#include <unistd.h>

#include "line_tty.h"
#include "os/process.h"
#include "os/write_all.h"
#include "term/charset.h"
#include "term/failures.h"

namespace plat {

namespace {

// How long the rest of an escape sequence may take to arrive before a lone
// ESC counts as the Escape key.
constexpr int EscapeWaitMs = 50;

bool endsWithLineEnd(std::string_view bytes) {
    return !bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r');
}

}  // namespace

LineConsole::LineConsole(int inFd, int outFd)
    : in_(inFd),
      out_(outFd),
      inIsTty_(isatty(inFd) != 0),
      // Typed text shows where the output goes only when both are the terminal.
      renderer_(inIsTty_ && isatty(outFd) != 0, GlyphEncoder(localeCodeset())) {
    if (auto table = highByteTable(localeCodeset())) decoder_.setHighBytes(*table);
    // A terminal that does not echo has its input shown by what runs it (an
    // editor's shell buffer), keys too.
    if (inIsTty_) keysShown_ = !lineTty::take(in_) && isatty(outFd) != 0;
}

LineConsole::~LineConsole() {
    renderer_.endLine(text_);
    writeAll(out_, text_);
    lineTty::restore();
}

void LineConsole::send() {
    const WriteResult result = writeAll(out_, text_);
    text_.clear();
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
    while (keys_.empty()) {
        if (ended_) throw KeyboardEnded("the keyboard input ended");
        readKeys();
    }
    const Key key = keys_.front();
    keys_.pop_front();
    lineEnded = key.is(Key::Enter) || (lineEndFollows_ && keys_.empty());
    if (keys_.empty()) lineEndFollows_ = false;
    return key;
}

void LineConsole::take(std::vector<KeyEvent>& events) {
    for (const KeyEvent& e : events) {
        if (e.kind == KeyEvent::Kind::Refused) {
            beep();
        } else if (!inIsTty_ && e.key.is(3)) {
            std::raise(SIGINT);  // Ctrl-C from a script is a break too
        } else {
            keys_.push_back(e.key);
        }
    }
    events.clear();
}

void LineConsole::readKeys() {
    // A key alone where the program waits for one; else the terminal's own line.
    const bool singleKey = inIsTty_ && !lineAsked_;
    if (singleKey) lineTty::singleKeys(true);
    std::vector<KeyEvent> events;
    std::string got;
    char buf[512];
    for (;;) {
        ssize_t n = ::read(in_, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // End of input, or the terminal hung up.
            decoder_.flush(events);
            ended_ = true;
            break;
        }
        got.append(buf, static_cast<std::size_t>(n));
        decoder_.feed(std::string_view(buf, static_cast<std::size_t>(n)), events);
        if (!decoder_.midSequence()) {
            // A mark for the last letter comes in the same read: no wait for it.
            decoder_.releaseHeld(events);
            break;
        }
        // The rest of a sequence follows at once.
        pollfd more{in_, POLLIN, 0};
        if (poll(&more, 1, EscapeWaitMs) <= 0) {
            decoder_.flush(events);
            break;
        }
    }
    if (singleKey) lineTty::singleKeys(false);
    const std::size_t before = keys_.size();
    take(events);
    // A key that came in a line (an editor's shell buffer sends what was typed
    // with its line end): the rest of the line goes with it. On a terminal
    // that echoes, keys typed ahead wait for the next read, as on the screen.
    if (singleKey && keysShown_ && endsWithLineEnd(got) && keys_.size() > before) {
        keys_.resize(before + 1);
        lineEndFollows_ = true;
    }
}

void LineConsole::beep() {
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
    std::this_thread::sleep_for(length);
}

Console::DeviceWait LineConsole::awaitDevice(int fd, short events, std::chrono::steady_clock::time_point until) {
    using clock = std::chrono::steady_clock;
    present();
    // Esc counts at once, without its Enter.
    if (inIsTty_) lineTty::singleKeys(true);
    const std::size_t typedBefore = keys_.size();
    DeviceWait result = DeviceWait::TimedOut;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - clock::now());
        if (left.count() <= 0) break;
        pollfd fds[2] = {{fd, events, 0}, {ended_ ? -1 : in_, POLLIN, 0}};
        const int ready = poll(fds, 2, static_cast<int>(left.count()));
        if (ready > 0 && fds[1].revents != 0) {
            // Typed while it waits: an Escape gives up, any other key does nothing.
            std::vector<KeyEvent> events;
            char buf[512];
            const ssize_t n = ::read(in_, buf, sizeof buf);
            if (n > 0) {
                decoder_.feed(std::string_view(buf, static_cast<std::size_t>(n)), events);
                decoder_.flush(events);
            } else if (n == 0 || errno != EINTR) {
                ended_ = true;
            }
            take(events);
            const auto typed = keys_.begin() + static_cast<std::ptrdiff_t>(typedBefore);
            const bool escape = std::any_of(typed, keys_.end(), [](const Key& k) { return k.is(Key::Escape); });
            keys_.erase(typed, keys_.end());
            if (escape) {
                result = DeviceWait::Escape;
                break;
            }
        }
        if (ready > 0 && fd >= 0 && fds[0].revents != 0) {
            result = DeviceWait::Ready;
            break;
        }
    }
    if (inIsTty_) lineTty::singleKeys(false);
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
