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
#include <sys/stat.h>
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
// The program's own file description of the terminal, to read keys from, and
// its file status flags; -1: none. The one the program was given is shared
// with the shell and every other program on the terminal, and its flags with it.
int keys_ = -1;
int keysFlags_ = -1;

// Made before any handler is installed, so the handlers only write them: the
// set-up; colours and modes back with the cursor shown, with or without the
// move below the screen, so that what follows (a shell prompt, an error
// report) stands under it.
std::string setup_, restore_, belowScreen_, restoreBelow_;

void notify(int event) {
    events_.fetch_or(event);
    int saved = errno;
    char c = 1;
    [[maybe_unused]] ssize_t r = ::write(wake_[1], &c, 1);
    // A read of the keyboard that blocks returns EAGAIN instead, also one
    // already waiting: it is restarted after the handler and finds O_NONBLOCK.
    if (keys_ >= 0) fcntl(keys_, F_SETFL, keysFlags_ | O_NONBLOCK);
    errno = saved;
}

// Opens the terminal on fd anew, for reading keys: a file description of the
// program's own, whose flags nobody else sees. -1 when it cannot.
int openOwnDescription(int fd) {
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    const int own = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    struct stat given {}, opened {};
    if (own >= 0 && fstat(fd, &given) == 0 && fstat(own, &opened) == 0 && S_ISCHR(opened.st_mode) &&
        opened.st_rdev == given.st_rdev)
        return own;
    if (own >= 0) ::close(own);
    return -1;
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

void restoreNow(bool belowScreen) {
    if (!active_) return;
    active_ = 0;
    writeAll(outFd_, belowScreen && !below_ ? restoreBelow_ : restore_);
    if (belowScreen) below_ = 1;
    if (haveSaved_) tcsetattr(inFd_, TCSADRAIN, &saved_);
}

// The way-out hook: the terminal as it was, the cursor below the screen.
void restoreOnWayOut() noexcept { restoreNow(true); }

void install(int sig, void (*handler)(int)) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sa.sa_mask = waysOut::endingSignals();
    sa.sa_flags = SA_RESTART | SA_ONSTACK;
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
    inFd_ = inFd;
    outFd_ = outFd;
    if (setup_.empty()) {
        const vt::Terminal::Fixed& f = terminal.fixed();
        setup_ = terminal.setup();
        restore_ = terminal.restore();
        belowScreen_ = terminal.cup(25, 1) + f.cr + (f.ind.empty() ? f.lf : f.ind);
        restoreBelow_ = restore_ + belowScreen_;
    }
    if (wake_[0] < 0 && pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
    if (keys_ < 0 && isatty(inFd)) {
        keys_ = openOwnDescription(inFd);
        if (keys_ >= 0 && (keysFlags_ = fcntl(keys_, F_GETFL)) < 0) {
            ::close(keys_);
            keys_ = -1;
        }
    }
    if (!haveSaved_ && isatty(inFd) && tcgetattr(inFd, &saved_) == 0) {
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
        install(SIGCONT, onContinue);
        install(SIGWINCH, onResize);
    }
    SignalsHeld held;
    enter();
}

void restore(bool belowScreen) {
    SignalsHeld held;
    restoreNow(belowScreen);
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

int keyboardFd() { return keys_; }

void readsBlockAgain() {
    if (keys_ >= 0) fcntl(keys_, F_SETFL, keysFlags_);
}

}  // namespace plat::tty
