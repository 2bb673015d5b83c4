// The consoles in this process: both real ones over a pseudo-terminal pair
// (keys typed on its master side, what they send read back from it), and the
// scripted one, held to the same rules of the keyboard.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "support/scripted_console.h"
#include "term/line_console.h"
#include "term/terminal_console.h"
#include "term/vt.h"

namespace {

using namespace std::chrono_literals;
using plat::Console;
using plat::Key;

// A pseudo-terminal of 25 rows by 80 columns: the console on its terminal
// side, the test on the other, where everything sent is read meanwhile.
class PtyPair {
public:
    PtyPair() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
        slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
        resize(25, 80);
        reader_ = std::thread([this] {
            char buf[4096];
            while (!stop_) {
                pollfd fd{master_, POLLIN, 0};
                if (::poll(&fd, 1, 10) <= 0) continue;
                const ssize_t n = ::read(master_, buf, sizeof buf);
                if (n <= 0) continue;
                const std::lock_guard lock(mutex_);
                sent_.append(buf, static_cast<std::size_t>(n));
            }
        });
    }
    ~PtyPair() {
        stop_ = true;
        if (reader_.joinable()) reader_.join();
        if (slave_ >= 0) ::close(slave_);
        if (master_ >= 0) ::close(master_);
    }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool ok() const { return slave_ >= 0; }
    int terminal() const { return slave_; }
    // Keys, in one write: one read of the console gets them all.
    void type(std::string_view bytes) {
        ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    void resize(int rows, int cols) {
        const winsize ws{static_cast<unsigned short>(rows), static_cast<unsigned short>(cols), 0, 0};
        ::ioctl(master_, TIOCSWINSZ, &ws);
    }
    // Everything sent so far, once the terminal side has had a moment.
    std::string sent() {
        std::this_thread::sleep_for(50ms);
        const std::lock_guard lock(mutex_);
        return sent_;
    }

private:
    int master_ = -1, slave_ = -1;
    std::thread reader_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::string sent_;
};

// A console, and how keys are typed on it: ahead of the program, or while
// it waits for a device.
class Subject {
public:
    virtual ~Subject() = default;
    virtual Console& console() = 0;
    virtual void type(std::string_view keys) = 0;
    virtual void typeDuringWait(std::string_view keys) = 0;
};

class Scripted final : public Subject {
public:
    Console& console() override { return con_; }
    void type(std::string_view keys) override {
        for (char c : keys) con_.press(key(c));
    }
    void typeDuringWait(std::string_view keys) override {
        for (char c : keys) con_.pressDuringWait(key(c));
    }

private:
    static Key key(char c) { return Key::character(static_cast<std::uint8_t>(c)); }
    testing_support::ScriptedConsole con_;
};

// A real console: what it has not read when the wait begins, it reads
// during the wait.
class Real final : public Subject {
public:
    explicit Real(bool lines) {
        if (!pty_.ok()) return;
        if (lines)
            con_ = std::make_unique<plat::LineConsole>(pty_.terminal(), pty_.terminal(), "UTF-8");
        else
            con_ = std::make_unique<plat::TerminalConsole>(pty_.terminal(), pty_.terminal(),
                                                           plat::vt::Terminal::describe("xterm-256color"), "UTF-8");
    }
    ~Real() override { end(); }
    Console& console() override { return *con_; }
    // The console ends, and puts the terminal back.
    void end() { con_.reset(); }
    void type(std::string_view keys) override { pty_.type(keys); }
    void typeDuringWait(std::string_view keys) override { pty_.type(keys); }
    PtyPair& pty() { return pty_; }

private:
    PtyPair pty_;
    std::unique_ptr<Console> con_;
};

struct Kind {
    const char* name;
    std::function<std::unique_ptr<Subject>()> make;
};

const Kind Kinds[] = {
    {"scripted", [] { return std::make_unique<Scripted>(); }},
    {"terminal", [] { return std::make_unique<Real>(false); }},
    {"lines", [] { return std::make_unique<Real>(true); }},
};

}  // namespace

// Keys typed ahead of a device wait are the program's next keys, an Escape
// among them too; only keys typed during it are dropped, and an Escape there
// gives the wait up.
TEST(ConsoleContract, KeysTypedBeforeADeviceWaitAreKeptThoseDuringItDropped) {
    struct Case {
        const char* what;
        const char* ahead;   // after the key the program reads first
        const char* during;  // typed while it waits
        Console::DeviceWait result;
        std::vector<std::uint8_t> next;  // the keys it reads after the wait
    } cases[] = {
        {"keys ahead", "ab", "", Console::DeviceWait::TimedOut, {'a', 'b'}},
        {"an Escape ahead", "\x1b", "", Console::DeviceWait::TimedOut, {Key::Escape}},
        {"keys during", "", "ab", Console::DeviceWait::TimedOut, {'z'}},
        {"an Escape during", "", "a\x1b", Console::DeviceWait::Escape, {'z'}},
        {"keys ahead, an Escape during", "q", "\x1b", Console::DeviceWait::Escape, {'q', 'z'}},
    };
    for (const Kind& kind : Kinds) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kind.name) + ": " + c.what);
            const std::unique_ptr<Subject> subject = kind.make();
            Console& con = subject->console();
            subject->type(std::string("x") + c.ahead);
            ASSERT_EQ(con.waitKey(), Key::character('x'));
            subject->typeDuringWait(c.during);
            EXPECT_EQ(con.awaitDevice(-1, 0, std::chrono::steady_clock::now() + 200ms), c.result);
            subject->type("z");
            for (std::uint8_t k : c.next) EXPECT_EQ(con.waitKey(), Key::character(k));
        }
    }
}

// However many characters one read brings that no key could type, the bell
// sounds once for them; the next read may ring its own.
TEST(RealConsoles, OneBellForWhatOneReadBrings) {
    for (bool lines : {false, true}) {
        SCOPED_TRACE(lines ? "lines" : "terminal");
        Real subject(lines);
        Console& con = subject.console();
        subject.type("x\u20AC\u20AC\u20AC");  // €: no code page 437 form
        EXPECT_EQ(con.waitKey(), Key::character('x'));
        subject.type("\u20AC\u20ACy");
        EXPECT_EQ(con.waitKey(), Key::character('y'));
        subject.end();
        const std::string sent = subject.pty().sent();
        EXPECT_EQ(std::count(sent.begin(), sent.end(), '\a'), 2);
    }
}

// A paste read in many pieces with nothing drawn between them rings once.
TEST(RealConsoles, APasteOfRefusedCharactersRingsOnce) {
    Real subject(false);
    std::string paste;
    for (int k = 0; k < 1000; ++k) paste += "\u20AC";
    subject.type(paste + "y");
    EXPECT_EQ(subject.console().waitKey(), Key::character('y'));
    subject.end();
    const std::string sent = subject.pty().sent();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), '\a'), 1);
}

// A resize's notice draws the whole screen again; without one, a wait
// draws nothing new.
TEST(RealConsoles, TheTerminalConsoleRedrawsOnAResizeNotice) {
    Real subject(false);
    Console& con = subject.console();
    con.screen().locate(3, 10);
    con.screen().write("HELLO");
    subject.type("a");
    EXPECT_EQ(con.waitKey(), Key::character('a'));
    ASSERT_NE(subject.pty().sent().find("HELLO"), std::string::npos);
    const std::size_t quiet = subject.pty().sent().size();
    subject.type("b");
    EXPECT_EQ(con.waitKey(), Key::character('b'));
    EXPECT_EQ(subject.pty().sent().find("HELLO", quiet), std::string::npos);
    const std::size_t mark = subject.pty().sent().size();
    subject.pty().resize(30, 100);
    std::raise(SIGWINCH);  // as the kernel sends it to the terminal's foreground
    subject.type("c");
    EXPECT_EQ(con.waitKey(), Key::character('c'));
    EXPECT_NE(subject.pty().sent().find("HELLO", mark), std::string::npos);
}

// A resize's notice while the rest of a key's sequence is on its way does
// not make its ESC the Escape key.
TEST(RealConsoles, ANoticeDuringAKeysSequenceLeavesTheKeyWhole) {
    Real subject(false);
    Console& con = subject.console();
    subject.type("\x1b");
    std::thread later([&] {
        std::this_thread::sleep_for(10ms);
        ::kill(::getpid(), SIGWINCH);
        std::this_thread::sleep_for(20ms);
        subject.type("[A");
    });
    EXPECT_EQ(con.waitKey(), Key::extended(plat::scan::Up));
    later.join();
}
