#include "line_tty.h"

#include <cerrno>
#include <csignal>
#include <termios.h>
#include <unistd.h>

#include "os/ways_out.h"

namespace plat::lineTty {

namespace {

int fd_ = -1;
termios own_{}, lines_{}, keys_{};
volatile std::sig_atomic_t keysOn_ = 0;

void apply(const termios& modes) { tcsetattr(fd_, TCSANOW, &modes); }

// The modes lines are typed in: the terminal's own, with what line mode
// relies on put back (a terminal left raw by another program has none of
// it): Enter ends a line, Ctrl-C is a break, a line end starts the next line
// at its left. Echo stays as found on a terminal that edits lines, where
// without it what runs the program shows the input (an editor's shell
// buffer); a raw one gets it back.
termios usable(termios modes) {
    if ((modes.c_lflag & ICANON) == 0) modes.c_lflag |= ICANON | ECHO;
    modes.c_lflag |= ISIG;
    modes.c_iflag |= ICRNL;
    modes.c_iflag &= ~static_cast<tcflag_t>(INLCR | IGNCR);
    if ((modes.c_oflag & OPOST) == 0) modes.c_oflag |= OPOST | ONLCR;
    return modes;
}

void restoreOnWayOut() noexcept {
    if (fd_ >= 0) apply(own_);
}

void onStop(int);

void catchStop() {
    struct sigaction sa {};
    sa.sa_handler = onStop;
    sa.sa_mask = waysOut::endingSignals();
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTSTP, &sa, nullptr);
}

// A stop finds the terminal's own modes; the program goes on with its own.
void onStop(int) {
    // The interrupted code may be about to read errno, which the calls below can change.
    const int saved = errno;
    apply(own_);
    waysOut::takeDefaultAction(SIGTSTP);
    catchStop();
    apply(keysOn_ ? keys_ : lines_);
    errno = saved;
}

}  // namespace

bool take(int fd) {
    termios modes{};
    if (fd_ < 0 && tcgetattr(fd, &modes) == 0) {
        SignalsHeld held;
        fd_ = fd;
        own_ = modes;
        lines_ = usable(modes);
        keys_ = lines_;
        keys_.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        keys_.c_cc[VMIN] = 1;
        keys_.c_cc[VTIME] = 0;
        waysOut::addHook(restoreOnWayOut);
        struct sigaction current {};
        if (sigaction(SIGTSTP, nullptr, &current) == 0 && current.sa_handler != SIG_IGN) catchStop();
        apply(lines_);
    }
    return fd_ < 0 || (lines_.c_lflag & ECHO) != 0;
}

void singleKeys(bool on) {
    if (fd_ < 0) return;
    SignalsHeld held;
    keysOn_ = on;
    apply(on ? keys_ : lines_);
}

void restore() {
    if (fd_ < 0) return;
    SignalsHeld held;
    keysOn_ = 0;
    apply(own_);
    fd_ = -1;
}

}  // namespace plat::lineTty
