#include "support/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

extern char** environ;

namespace testing_support {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How often waits re-check conditions that produce no output (tty modes, exit).
constexpr milliseconds kStep{10};
// Most bytes taken from the pty in one go, so a chatty child cannot stall a wait.
constexpr std::size_t kReadBudget = 1 << 20;
// How long send, and the drain after exit, go on before giving up.
constexpr milliseconds kIoLimit{5000};
// libvterm marks the right half of a wide character with this.
constexpr uint32_t kContinuation = 0xFFFFFFFF;

std::system_error sysError(const char* what) {
    return std::system_error(errno, std::generic_category(), what);
}

void setNonBlockingCloexec(int fd) {
    fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

std::vector<std::string> childEnvironment(const PtyOptions& o) {
    std::vector<std::string> env;
    auto erase = [&env](const std::string& name) {
        std::erase_if(env, [&name](const std::string& entry) {
            return entry.size() > name.size() && entry[name.size()] == '=' &&
                   entry.compare(0, name.size(), name) == 0;
        });
    };
    auto set = [&](const std::string& name, const std::string& value) {
        erase(name);
        env.push_back(name + "=" + value);
    };
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    // The pty's size is the only truth about the screen, LANG about its characters.
    for (const char* name : {"LINES", "COLUMNS", "LC_ALL", "LC_CTYPE"}) erase(name);
    auto chosen = [&o](const std::string& name) {
        return std::ranges::find(o.unsetEnv, name) != o.unsetEnv.end() ||
               std::ranges::any_of(o.setEnv, [&name](const auto& kv) { return kv.first == name; });
    };
    if (!chosen("TERM")) set("TERM", "xterm-256color");
    if (!chosen("LANG")) set("LANG", "C.UTF-8");
    for (const auto& name : o.unsetEnv) erase(name);
    for (const auto& [name, value] : o.setEnv) set(name, value);
    return env;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

void childFail(const char* what, const char* name) {
    const char* reason = strerrorname_np(errno);
    if (reason == nullptr) reason = "unknown error";
    for (const char* part : {"pty_session: ", what, " ", name, ": ", reason, "\n"})
        if (write(2, part, strlen(part)) < 0) break;
    _exit(127);
}

// Runs in the forked child: only async-signal-safe calls.
[[noreturn]] void runChild(const char* cwd, char* const argv[], char* const envp[],
                           int stderrFd, bool nullStdin) {
    // Signals were blocked across the fork; one sent meanwhile now meets
    // the default action, not a disposition inherited from the test program.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (stderrFd >= 0) dup2(stderrFd, 2);
    if (nullStdin) {
        int fd = open("/dev/null", O_RDONLY);
        if (fd < 0) childFail("open", "/dev/null");
        dup2(fd, 0);
        close(fd);
    }
    // Like a terminal's child: nothing open but stdin, stdout and stderr.
    if (close_range(3, ~0U, 0) != 0) {
        rlimit lim{};
        getrlimit(RLIMIT_NOFILE, &lim);
        for (rlim_t fd = 3; fd < lim.rlim_cur; ++fd) close(static_cast<int>(fd));
    }
    if (cwd != nullptr && chdir(cwd) != 0) childFail("chdir", cwd);
    execvpe(argv[0], argv, envp);
    childFail("exec", argv[0]);
    _exit(127);
}

void appendUtf8(std::string& out, uint32_t c) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

VTermScreenCell cellOf(const VTermScreen* screen, int row, int col) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen, VTermPos{row - 1, col - 1}, &cell);
    return cell;
}

int paletteIndex(const VTermColor& c, bool isDefault) {
    if (isDefault) return -1;
    if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
    return -2;
}

milliseconds remaining(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    return std::clamp(left, milliseconds(0), kStep);
}

}  // namespace

struct PtySession::Callbacks {
    static int settermprop(VTermProp prop, VTermValue* val, void* user) {
        auto* self = static_cast<PtySession*>(user);
        if (prop == VTERM_PROP_CURSORVISIBLE) self->cursorVisible_ = val->boolean != 0;
        if (prop == VTERM_PROP_ALTSCREEN) self->altScreen_ = val->boolean != 0;
        return 1;  // 0 would make libvterm refuse the change
    }
    static int bell(void* user) {
        ++static_cast<PtySession*>(user)->bells_;
        return 1;
    }
    // Replies the terminal makes (cursor reports, device attributes).
    static void output(const char* s, size_t len, void* user) {
        static_cast<PtySession*>(user)->toChild_.append(s, len);
    }
    // Only these two: libvterm's screen keeps its own damage and scrollback handling.
    static const VTermScreenCallbacks screen;
};

const VTermScreenCallbacks PtySession::Callbacks::screen = {
    .damage = nullptr,
    .moverect = nullptr,
    .movecursor = nullptr,
    .settermprop = &settermprop,
    .bell = &bell,
    .resize = nullptr,
    .sb_pushline = nullptr,
    .sb_popline = nullptr,
};

PtySession::PtySession(PtyOptions o) : rows_(o.rows), cols_(o.cols), eightBit_(o.eightBit) {
    if (o.rows < 1 || o.cols < 1) throw std::invalid_argument("PtySession: bad screen size");
    std::vector<std::string> argStrings{o.program};
    argStrings.insert(argStrings.end(), o.args.begin(), o.args.end());
    std::vector<std::string> envStrings = childEnvironment(o);
    std::vector<char*> argv = pointers(argStrings);
    std::vector<char*> envp = pointers(envStrings);
    const char* cwd = o.workingDirectory.empty() ? nullptr : o.workingDirectory.c_str();

    vt_ = vterm_new(rows_, cols_);
    if (vt_ == nullptr) throw std::runtime_error("PtySession: vterm_new failed");
    vterm_set_utf8(vt_, 1);
    vterm_output_set_callback(vt_, &Callbacks::output, this);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_set_callbacks(screen_, &Callbacks::screen, this);
    vterm_screen_reset(screen_, 1);

    int errPipe[2] = {-1, -1};
    if (o.captureStderr && pipe2(errPipe, O_CLOEXEC) != 0) {
        auto e = sysError("pipe2");
        vterm_free(vt_);
        throw e;
    }
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows_);
    ws.ws_col = static_cast<unsigned short>(cols_);
    sigset_t all, saved;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &saved);
    pid_ = forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ == 0) runChild(cwd, argv.data(), envp.data(), errPipe[1], !o.stdinFromPty);
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    if (pid_ < 0) {
        auto e = sysError("forkpty");
        for (int fd : errPipe)
            if (fd >= 0) close(fd);
        vterm_free(vt_);
        throw e;
    }
    setNonBlockingCloexec(master_);
    if (o.captureStderr) {
        close(errPipe[1]);
        stderrFd_ = errPipe[0];
        setNonBlockingCloexec(stderrFd_);
    }
}

PtySession::~PtySession() {
    if (!reaped_) {
        kill(-pid_, SIGKILL);
        kill(pid_, SIGKILL);
        while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
        }
    }
    close(master_);
    if (stderrFd_ >= 0) close(stderrFd_);
    vterm_free(vt_);
}

bool PtySession::reap() const {
    if (reaped_) return true;
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
        if (errno == ECHILD) reaped_ = true;  // reaped elsewhere: status unknown
        return reaped_;
    }
    if (info.si_pid == 0) return false;
    // While the child is a zombie its group id cannot be reused: end what is left in it.
    kill(-pid_, SIGKILL);
    if (waitpid(pid_, &status_, 0) == pid_) statusKnown_ = true;
    reaped_ = true;
    return true;
}

void PtySession::drainStderr() {
    if (stderrFd_ < 0) return;
    char buf[4096];
    for (;;) {
        ssize_t n = read(stderrFd_, buf, sizeof buf);
        if (n > 0) {
            stderr_.append(buf, static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            if (n == 0 || errno != EAGAIN) {
                close(stderrFd_);
                stderrFd_ = -1;
            }
            return;
        }
    }
}

void PtySession::flushInput() {
    while (!toChild_.empty()) {
        ssize_t n = write(master_, toChild_.data(), toChild_.size());
        if (n > 0) {
            toChild_.erase(0, static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            return;
        } else {
            inputError_ = n < 0 ? errno : EIO;
            toChild_.clear();
        }
    }
}

bool PtySession::readAvailable() {
    bool any = false;
    char buf[4096];
    for (std::size_t taken = 0; taken < kReadBudget;) {
        ssize_t n = read(master_, buf, sizeof buf);
        if (n > 0) {
            output_.append(buf, static_cast<std::size_t>(n));
            if (eightBit_) {
                std::string asUtf8;
                for (ssize_t i = 0; i < n; ++i) appendUtf8(asUtf8, static_cast<unsigned char>(buf[i]));
                vterm_input_write(vt_, asUtf8.data(), asUtf8.size());
            } else {
                vterm_input_write(vt_, buf, static_cast<std::size_t>(n));
            }
            taken += static_cast<std::size_t>(n);
            any = true;
            slaveGone_ = false;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // EIO: no process has the child's side open (it exited).
        if (n == 0 || errno == EIO) slaveGone_ = true;
        else if (errno != EAGAIN) throw sysError("read pty");
        break;
    }
    drainStderr();
    flushInput();
    return any;
}

bool PtySession::pollOnce(milliseconds timeout) {
    pollfd fds[2];
    nfds_t n = 0;
    // Once the child's side is closed the master reports POLLHUP at once; wait out the step.
    if (!slaveGone_)
        fds[n++] = pollfd{master_, static_cast<short>(POLLIN | (toChild_.empty() ? 0 : POLLOUT)), 0};
    if (stderrFd_ >= 0) fds[n++] = pollfd{stderrFd_, POLLIN, 0};
    poll(fds, n, static_cast<int>(timeout.count()));
    return readAvailable();
}

void PtySession::send(std::string_view bytes) {
    // The kernel takes keys for a tty nobody reads without complaint.
    readAvailable();
    if (reap()) throw std::runtime_error("PtySession::send: the child has exited");
    inputError_ = 0;
    toChild_.append(bytes);
    flushInput();
    auto deadline = Clock::now() + kIoLimit;
    while (!toChild_.empty()) {
        if (Clock::now() >= deadline)
            throw std::runtime_error("PtySession::send: the child did not read its input");
        pollOnce(remaining(deadline));
    }
    if (inputError_ != 0)
        throw std::system_error(inputError_, std::generic_category(), "PtySession::send");
}

bool PtySession::waitFor(const std::function<bool()>& cond, milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    readAvailable();
    for (;;) {
        if (cond()) return true;
        if (Clock::now() >= deadline) return false;
        pollOnce(remaining(deadline));
    }
}

bool PtySession::waitForText(std::string_view utf8, milliseconds timeout) {
    return waitFor(
        [&] {
            for (int r = 1; r <= rows_; ++r)
                if (rowText(r).find(utf8) != std::string::npos) return true;
            return false;
        },
        timeout);
}

bool PtySession::waitForRawMode(milliseconds timeout) {
    return waitFor([&] { return (terminalModes().c_lflag & (ICANON | ECHO)) == 0; }, timeout);
}

void PtySession::pump(milliseconds upTo) {
    if (!readAvailable() && upTo.count() > 0) pollOnce(upTo);
}

bool PtySession::waitForExit(milliseconds timeout) {
    if (!waitFor([&] { return reap(); }, timeout)) return false;
    // The child's last output may still be in the pty.
    auto deadline = Clock::now() + kIoLimit;
    while (readAvailable() && Clock::now() < deadline) {
    }
    return true;
}

bool PtySession::exited() const { return reap(); }

int PtySession::exitCode() const {
    if (!reap() || !statusKnown_ || !WIFEXITED(status_)) return -1;
    return WEXITSTATUS(status_);
}

int PtySession::termSignal() const {
    if (!reap() || !statusKnown_ || !WIFSIGNALED(status_)) return 0;
    return WTERMSIG(status_);
}

void PtySession::signal(int sig) {
    if (!reap()) kill(pid_, sig);
}

std::string PtySession::stderrText() {
    drainStderr();
    return stderr_;
}

termios PtySession::terminalModes() const {
    termios t{};
    if (tcgetattr(master_, &t) != 0) throw sysError("tcgetattr");
    return t;
}

void PtySession::resize(int rows, int cols) {
    if (rows < 1 || cols < 1) throw std::invalid_argument("PtySession::resize: bad size");
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    if (ioctl(master_, TIOCSWINSZ, &ws) != 0) throw sysError("TIOCSWINSZ");
    vterm_set_size(vt_, rows, cols);
    rows_ = rows;
    cols_ = cols;
}

void PtySession::checkCell(int row, int col) const {
    if (row < 1 || row > rows_ || col < 1 || col > cols_)
        throw std::out_of_range("PtySession: cell " + std::to_string(row) + "," +
                                std::to_string(col) + " is off the screen");
}

std::string PtySession::rowText(int row) const {
    checkCell(row, 1);
    std::string out;
    for (int col = 1; col <= cols_;) {
        VTermScreenCell cell = cellOf(screen_, row, col);
        if (cell.chars[0] == 0) {
            out += ' ';
        } else if (cell.chars[0] != kContinuation) {
            for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i)
                appendUtf8(out, cell.chars[i]);
        }
        col += cell.width > 1 ? cell.width : 1;
    }
    return out;
}

std::string PtySession::screenText() const {
    std::string out;
    for (int r = 1; r <= rows_; ++r) {
        if (r > 1) out += '\n';
        out += rowText(r);
    }
    return out;
}

char32_t PtySession::charAt(int row, int col) const {
    checkCell(row, col);
    uint32_t c = cellOf(screen_, row, col).chars[0];
    if (c == 0) return U' ';
    if (c == kContinuation) return 0;
    return static_cast<char32_t>(c);
}

int PtySession::fgAt(int row, int col) const {
    checkCell(row, col);
    VTermScreenCell cell = cellOf(screen_, row, col);
    return paletteIndex(cell.fg, VTERM_COLOR_IS_DEFAULT_FG(&cell.fg));
}

int PtySession::bgAt(int row, int col) const {
    checkCell(row, col);
    VTermScreenCell cell = cellOf(screen_, row, col);
    return paletteIndex(cell.bg, VTERM_COLOR_IS_DEFAULT_BG(&cell.bg));
}

bool PtySession::boldAt(int row, int col) const {
    checkCell(row, col);
    return cellOf(screen_, row, col).attrs.bold != 0;
}

bool PtySession::blinkAt(int row, int col) const {
    checkCell(row, col);
    return cellOf(screen_, row, col).attrs.blink != 0;
}

bool PtySession::reverseAt(int row, int col) const {
    checkCell(row, col);
    return cellOf(screen_, row, col).attrs.reverse != 0;
}

int PtySession::cursorRow() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.row + 1;
}

int PtySession::cursorCol() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.col + 1;
}

}  // namespace testing_support
