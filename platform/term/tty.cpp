// The terminal's modes and the signals that belong to it: raw keys while the
// program runs, the same terminal as before on every way out (a hook of
// waysOut), and across a stop, a continue and a resize. It draws nothing but
// the set-up and restore sequences of the terminal's description.
#include "term/tty.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <string>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "os/ways_out.h"
#include "os/write_all.h"
#include "term/vt.h"

namespace plat::tty {

namespace {

int inFd_ = -1, outFd_ = -1;
bool haveSaved_ = false;
termios saved_{};
termios raw_{};
volatile std::sig_atomic_t active_ = 0;
// The cursor stands on a fresh line below the screen, where nothing was
// drawn since: a second move there would go back over what was written.
volatile std::sig_atomic_t below_ = 0;
std::atomic<int> events_{0};
int wake_[2] = {-1, -1};

// Replaced only with signals held while the terminal is not set up, so the
// handlers only write them: the set-up; colours and modes back with the cursor shown, with or without the
// move below the screen, so that what follows (a shell prompt, an error
// report) stands under it.
std::string setup_, restore_, belowScreen_, restoreBelow_;
// The restore after a frame that showed the cursor: without showing it again.
std::string restoreShown_;

void notify(int event) {
    events_.fetch_or(event);
    int saved = errno;
    char c = 1;
    [[maybe_unused]] ssize_t r = ::write(wake_[1], &c, 1);
    errno = saved;
}

// A stop can be followed by a continue in the background (the shell's bg):
// the terminal then belongs to another job and is left alone.
bool inForeground() {
    const pid_t foreground = tcgetpgrp(inFd_);
    return foreground < 0 || foreground == getpgrp();
}

void enter() {
    if (haveSaved_ && !inForeground()) return;
    active_ = 1;
    below_ = 0;
    if (haveSaved_) tcsetattr(inFd_, TCSAFLUSH, &raw_);
    writeAll(outFd_, setup_);
}

void restoreNow(bool belowScreen, bool cursorShown = false) {
    if (!active_) return;
    active_ = 0;
    writeAll(outFd_, belowScreen && !below_ ? restoreBelow_ : cursorShown && !belowScreen ? restoreShown_ : restore_);
    if (belowScreen) below_ = 1;
    if (haveSaved_) tcsetattr(inFd_, TCSADRAIN, &saved_);
}

// The way-out hook: the terminal as it was, the cursor below the screen.
void restoreOnWayOut() noexcept { restoreNow(true); }

// Without `restart`, a read that the signal comes to ends (EINTR).
void install(int sig, void (*handler)(int), bool restart = true) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sa.sa_mask = waysOut::endingSignals();
    sa.sa_flags = (restart ? SA_RESTART : 0) | SA_ONSTACK;
    sigaction(sig, &sa, nullptr);
}

void onStop(int) {
    int saved = errno;
    restoreNow(true);
    // The stop happens here. In an orphaned process group the kernel
    // discards it, and the program simply goes on.
    waysOut::takeDefaultAction(SIGTSTP);
    install(SIGTSTP, onStop);
    notify(Continued);
    errno = saved;
}

void onContinue(int) { notify(Continued); }

void onResize(int) { notify(Resized); }

}  // namespace

void setup(int inFd, int outFd, const vt::Terminal& terminal) {
    const vt::Terminal::Fixed& f = terminal.fixed();
    std::string setup = terminal.setup(), restore = terminal.restore(), restoreShown = terminal.restore(false);
    std::string below = terminal.cup(25, 1) + f.cr + (f.ind.empty() ? f.lf : f.ind);
    if (wake_[0] < 0 && pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
    SignalsHeld held;
    if (active_) return;  // set up already
    inFd_ = inFd;
    outFd_ = outFd;
    setup_ = std::move(setup);
    restore_ = std::move(restore);
    restoreShown_ = std::move(restoreShown);
    belowScreen_ = std::move(below);
    restoreBelow_ = restore_ + belowScreen_;
    haveSaved_ = false;
    if (isatty(inFd) && tcgetattr(inFd, &saved_) == 0) {
        haveSaved_ = true;
        raw_ = saved_;
        cfmakeraw(&raw_);
        raw_.c_lflag |= ISIG;  // Ctrl-C, Ctrl-Z and Ctrl-\ stay signals
        raw_.c_cc[VMIN] = 1;
        raw_.c_cc[VTIME] = 0;
    }
    static bool installed = false;
    if (!installed) {
        installed = true;
        waysOut::addHook(restoreOnWayOut);
        install(SIGTSTP, onStop);
        // A read of the keyboard that a stop interrupted (the terminal was
        // another job's) ends at the continue, and the program draws again.
        install(SIGCONT, onContinue, false);
        install(SIGWINCH, onResize);
    }
    enter();
}

void restore(bool belowScreen, bool cursorShown) {
    SignalsHeld held;
    restoreNow(belowScreen, cursorShown);
}

bool resume() {
    SignalsHeld held;
    enter();
    return active_;
}

bool active() { return active_; }

void moveBelowScreen() {
    SignalsHeld held;
    if (below_) return;
    below_ = 1;
    writeAll(outFd_, belowScreen_);
}

int takeEvents() {
    char buf[64];
    while (wake_[0] >= 0 && ::read(wake_[0], buf, sizeof buf) > 0) {
    }
    return events_.exchange(0);
}

int wakeFd() { return wake_[0]; }

bool eventsPending() { return events_.load() != 0; }


}  // namespace plat::tty
