#include "term/line_console.h"

#include <cerrno>
#include <csignal>
#include <string_view>
#include <thread>
#include <poll.h>
#include <unistd.h>

#include "key_reading.h"
#include "line_tty.h"
#include "os/process.h"
#include "os/write_all.h"
#include "term/charset.h"
#include "term/failures.h"

namespace plat {

namespace {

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

std::string LineConsole::readBytes(std::vector<KeyEvent>& events) {
    std::string got;
    char buf[512];
    for (;;) {
        ssize_t n = ::read(in_, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // End of input, or the terminal hung up.
            decoder_.flush(events);
            ended_ = true;
            return got;
        }
        got.append(buf, static_cast<std::size_t>(n));
        decoder_.feed(std::string_view(buf, static_cast<std::size_t>(n)), events);
        if (keyReading::complete(in_, decoder_, events)) return got;
    }
}

void LineConsole::readKeys() {
    // A key alone where the program waits for one; else the terminal's own line.
    const bool singleKey = inIsTty_ && !lineAsked_;
    if (singleKey) lineTty::singleKeys(true);
    std::vector<KeyEvent> events;
    const std::string got = readBytes(events);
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
            readBytes(events);
            take(events);
            if (keyReading::escapeAmongDropped(keys_, typedBefore)) {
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
