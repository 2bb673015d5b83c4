#include "platform/tty.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/printer.h"
#include "platform/renderer.h"

namespace plat::tty {

namespace {

int inFd_ = -1, outFd_ = -1;
bool haveSaved_ = false;
termios saved_{};
termios raw_{};
volatile std::sig_atomic_t active_ = 0;
std::atomic<int> events_{0};
int wake_[2] = {-1, -1};

// Colours and modes back, cursor shown; then, unless the cursor is to stay
// where the program left it, below the screen so that what follows (a shell
// prompt, an error report) stands under it.
const char kRestore[] = "\x1b[0m\x1b[?25h\x1b[?7h";
const char kBelowScreen[] = "\x1b[25;1H\r\n";

void writeAll(int fd, const char* s, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, s, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return;
        }
        s += w;
        n -= static_cast<size_t>(w);
    }
}

void notify(int event) {
    events_.fetch_or(event);
    int saved = errno;
    char c = 1;
    [[maybe_unused]] ssize_t r = ::write(wake_[1], &c, 1);
    errno = saved;
}

void enter() {
    if (haveSaved_) tcsetattr(inFd_, TCSAFLUSH, &raw_);
    const char* s = Renderer::setupSequence();
    writeAll(outFd_, s, std::strlen(s));
    active_ = 1;
}

void onTerminate(int sig) {
    endPrinterCommands();
    restore();
    std::signal(sig, SIG_DFL);
    std::raise(sig);  // delivered when the handler returns
}

void install(int sig, void (*handler)(int)) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(sig, &sa, nullptr);
}

void onStop(int) {
    int saved = errno;
    restore();
    std::signal(SIGTSTP, SIG_DFL);
    std::raise(SIGTSTP);
    // Let the stop happen here. In an orphaned process group the kernel
    // discards it, and the program simply goes on.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    install(SIGTSTP, onStop);
    if (!active_) enter();
    notify(Continued);
    errno = saved;
}

void onContinue(int) {
    int saved = errno;
    install(SIGTSTP, onStop);
    if (!active_) enter();
    notify(Continued);
    errno = saved;
}

void onResize(int) { notify(Resized); }

}  // namespace

void setup(int inFd, int outFd) {
    inFd_ = inFd;
    outFd_ = outFd;
    if (wake_[0] < 0 && pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
    if (!haveSaved_ && isatty(inFd) && tcgetattr(inFd, &saved_) == 0) {
        haveSaved_ = true;
        raw_ = saved_;
        cfmakeraw(&raw_);
        raw_.c_lflag |= ISIG;  // Ctrl-C, Ctrl-Z and Ctrl-\ stay signals
        raw_.c_cc[VMIN] = 1;
        raw_.c_cc[VTIME] = 0;
    }
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) install(sig, onTerminate);
    install(SIGTSTP, onStop);
    install(SIGCONT, onContinue);
    install(SIGWINCH, onResize);
    enter();
}

void restore(bool belowScreen) {
    if (!active_) return;
    active_ = 0;
    writeAll(outFd_, kRestore, sizeof kRestore - 1);
    if (belowScreen) writeAll(outFd_, kBelowScreen, sizeof kBelowScreen - 1);
    if (haveSaved_) tcsetattr(inFd_, TCSADRAIN, &saved_);
}

int takeEvents() {
    char buf[64];
    while (wake_[0] >= 0 && ::read(wake_[0], buf, sizeof buf) > 0) {
    }
    return events_.exchange(0);
}

int wakeFd() { return wake_[0]; }

}  // namespace plat::tty
