/*
 * Runs a child on a pseudo-terminal and plays its output into a libvterm screen, which the row,
 * cell and cursor accessors read. No thread works in the background: data moves when the caller
 * sends, waits or pumps, so an accessor shows the screen as of the last such call. readAvailable
 * is the hub, taking output from the master, then captured stderr, then pushing out pending input.
 * Keys from send and the replies the emulator makes share one queue, toChild_, and so reach the
 * child in order.
 */
#include "support/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "text/utf8.h"

namespace testing_support {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How often waits re-check conditions that produce no output (tty modes, exit).
constexpr milliseconds Step{10};
// Most bytes taken from the pty in one go, so a chatty child cannot stall a wait.
constexpr std::size_t ReadBudget = 1 << 20;
// How long send, and the drain after exit, go on before giving up.
constexpr milliseconds IoLimit{5000};
// libvterm marks the right half of a wide character with this.
constexpr uint32_t Continuation = 0xFFFFFFFF;

// Reads errno when called, so build the error before any clean-up; the constructor does so ahead
// of vterm_free, which might change errno.
std::system_error sysError(const char* what) {
    return std::system_error(errno, std::generic_category(), what);
}

// Non-blocking mode lets the read and write loops run until EAGAIN instead of hanging.
// Close-on-exec keeps the master out of started programs, where a stray copy would hold the pty
// open after the session closes its own.
void setNonBlockingCloexec(int fd) {
    fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// What the child's environment changes by: the pty's size is the only truth
// about the screen, LANG about its characters, and the terminal is an xterm
// unless the test says otherwise.
EnvChanges ptyEnvironment(const PtyOptions& o) {
    // LC_ALL and LC_CTYPE are removed because they outrank LANG, and LINES and COLUMNS because
    // programs may believe them over the pty's size.
    EnvChanges env = {{"LINES", std::nullopt}, {"COLUMNS", std::nullopt},
                      {"LC_ALL", std::nullopt}, {"LC_CTYPE", std::nullopt}};
    // A name the test unsets counts as chosen too, so unsetting TERM leaves the child without one
    // instead of with the default.
    auto chosen = [&o](const std::string& name) {
        return std::ranges::find(o.unsetEnv, name) != o.unsetEnv.end() ||
               std::ranges::any_of(o.setEnv, [&name](const auto& kv) { return kv.first == name; });
    };
    if (!chosen("TERM")) env.emplace_back("TERM", "xterm-256color");
    if (!chosen("LANG")) env.emplace_back("LANG", "C.UTF-8");
    for (const auto& name : o.unsetEnv) env.emplace_back(name, std::nullopt);
    for (const auto& [name, value] : o.setEnv) env.emplace_back(name, value);
    return env;
}

// Callers count from 1 and libvterm from 0, so row 1, column 1 is its cell 0,0. The range is not
// checked here; callers go through checkCell first.
VTermScreenCell cellOf(const VTermScreen* screen, int row, int col) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen, VTermPos{row - 1, col - 1}, &cell);
    return cell;
}

// Gives -1 for the default colour, the palette index for an indexed one and -2 for direct RGB. The
// default is tested first because libvterm flags it on top of the RGB or indexed kind.
int paletteIndex(const VTermColor& c, bool isDefault) {
    if (isDefault) return -1;
    if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
    return -2;
}

// The length of one poll: 3000 ms left gives 10, 4 ms left gives 4, a passed deadline 0. It must
// not go negative, which poll takes as waiting without end.
milliseconds remaining(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    return std::clamp(left, milliseconds(0), Step);
}

}  // namespace

// Nested in PtySession to reach its private members. libvterm hands back the session's address as
// user, so the session must stay where it is while vt_ lives.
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
        // Queued, not written here, because this can run in the middle of vterm_input_write; the
        // flushInput at the end of readAvailable sends it.
        static_cast<PtySession*>(user)->toChild_.append(s, len);
    }
    // Only these two: libvterm's screen keeps its own damage and scrollback handling.
    static const VTermScreenCallbacks screen;
};

// Value-initialised, so that a member a later libvterm adds is null too.
const VTermScreenCallbacks PtySession::Callbacks::screen = [] {
    VTermScreenCallbacks c{};
    c.settermprop = &settermprop;
    c.bell = &bell;
    return c;
}();

PtySession::PtySession(PtyOptions o)
    : rows_(o.rows), cols_(o.cols), eightBit_(o.eightBit), screenFilter_(std::move(o.screenFilter)) {
    if (o.rows < 1 || o.cols < 1) throw std::invalid_argument("PtySession: bad screen size");
    vt_ = vterm_new(rows_, cols_);
    if (vt_ == nullptr) throw std::runtime_error("PtySession: vterm_new failed");
    vterm_set_utf8(vt_, 1);
    vterm_output_set_callback(vt_, &Callbacks::output, this);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_set_callbacks(screen_, &Callbacks::screen, this);
    vterm_screen_reset(screen_, 1);

    // The size is given as the pty is opened, before the child starts, so the child's first look
    // already finds the emulator's rows and columns.
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows_);
    ws.ws_col = static_cast<unsigned short>(cols_);
    int slave = -1;
    if (openpty(&master_, &slave, nullptr, nullptr, &ws) != 0) {
        auto e = sysError("openpty");
        vterm_free(vt_);
        throw e;
    }
    setNonBlockingCloexec(master_);
    ProcessOptions p;
    p.argv = {o.program};
    p.argv.insert(p.argv.end(), o.args.begin(), o.args.end());
    p.env = ptyEnvironment(o);
    p.workingDirectory = o.workingDirectory;
    p.in = o.stdinFromPty ? Stream::descriptor(slave) : Stream::null();
    p.out = Stream::descriptor(slave);
    // Without captureStderr, error text lands on the screen among the rest. With it, the pipe has
    // to be drained regularly, or a child that fills it would block.
    p.err = o.captureStderr ? Stream::pipe() : Stream::descriptor(slave);
    p.controllingTerminal = slave;
    try {
        process_ = std::make_unique<ChildProcess>(p);
    } catch (...) {
        // The destructor does not run when a constructor throws, so the descriptors and the
        // emulator are released by hand.
        close(slave);
        close(master_);
        vterm_free(vt_);
        throw;
    }
    // Only the child keeps its side open, so its end shows on the master.
    close(slave);
}

// The child is ended while the master is still open; closing that first would send it a hangup.
PtySession::~PtySession() {
    process_->end();
    close(master_);
    vterm_free(vt_);
}

bool PtySession::reap() const { return process_->exited(); }

void PtySession::drainStderr() {
    process_->readPipes();
}

// Writes what the kernel takes now: with 10 bytes pending and 4 accepted, 6 stay queued, and
// EAGAIN leaves them for the next round. Another failure drops the queue and is noted in
// inputError_, not thrown, because plain waits come through here too; send is what reports it.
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
    // The budget is checked before a read, so the total may pass 1 MiB by less than one buffer.
    for (std::size_t taken = 0; taken < ReadBudget;) {
        ssize_t n = read(master_, buf, sizeof buf);
        if (n > 0) {
            // The log keeps the raw bytes, whatever is converted or filtered for the screen below.
            output_.append(buf, static_cast<std::size_t>(n));
            if (eightBit_) {
                // The emulator runs in UTF-8 mode, so each byte is passed as the character of the
                // same number: 0xE9 goes in as U+00E9. The cast keeps bytes above 127 from turning
                // negative. This mode takes precedence over a screen filter.
                std::string asUtf8;
                for (ssize_t i = 0; i < n; ++i) plat::appendUtf8(asUtf8, static_cast<unsigned char>(buf[i]));
                vterm_input_write(vt_, asUtf8.data(), asUtf8.size());
            } else if (screenFilter_) {
                // The filter sees the chunks as read, so an escape sequence may be split between
                // two calls.
                const std::string passed = screenFilter_(std::string_view(buf, static_cast<std::size_t>(n)));
                vterm_input_write(vt_, passed.data(), passed.size());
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
    // Done even when the pty had nothing, since the child may be stuck on a full stderr pipe or
    // waiting for queued input.
    drainStderr();
    flushInput();
    return any;
}

// POLLOUT is asked for just while input is pending; an idle pty is writable, and poll would return
// at once and turn waits into a busy loop. The result of poll is ignored because readAvailable
// finds out for itself what is ready. With no descriptor left, poll simply sleeps for the timeout.
bool PtySession::pollOnce(milliseconds timeout) {
    pollfd fds[2];
    nfds_t n = 0;
    // Once the child's side is closed the master reports POLLHUP at once; wait out the step.
    if (!slaveGone_)
        fds[n++] = pollfd{master_, static_cast<short>(POLLIN | (toChild_.empty() ? 0 : POLLOUT)), 0};
    if (const int err = process_->pipeFd(2); err >= 0) fds[n++] = pollfd{err, POLLIN, 0};
    poll(fds, n, static_cast<int>(timeout.count()));
    return readAvailable();
}

// Returns once the kernel has taken the bytes, which does not mean the child has read them.
void PtySession::send(std::string_view bytes) {
    // The kernel takes keys for a tty nobody reads without complaint.
    readAvailable();
    if (reap()) throw std::runtime_error("PtySession::send: the child has exited");
    // Clears an earlier failure, such as that of an emulator reply, so that it is not blamed on
    // these keys.
    inputError_ = 0;
    toChild_.append(bytes);
    flushInput();
    auto deadline = Clock::now() + IoLimit;
    while (!toChild_.empty()) {
        if (Clock::now() >= deadline)
            throw std::runtime_error("PtySession::send: the child did not read its input");
        // Reading output between writes matters: a child blocked on a full pty could not get round
        // to its input.
        pollOnce(remaining(deadline));
    }
    if (inputError_ != 0)
        throw std::system_error(inputError_, std::generic_category(), "PtySession::send");
}

// The condition is tested before the deadline, so a timeout of 0 still looks once, after fresh
// output was read, and a change during the last poll still counts.
bool PtySession::waitFor(const std::function<bool()>& cond, milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    readAvailable();
    for (;;) {
        if (cond()) return true;
        if (Clock::now() >= deadline) return false;
        pollOnce(remaining(deadline));
    }
}

// Text that wraps onto the next row is not found, and text already on the screen matches at once.
bool PtySession::waitForText(std::string_view utf8, milliseconds timeout) {
    return waitFor(
        [&] {
            for (int r = 1; r <= rows_; ++r)
                if (rowText(r).find(utf8) != std::string::npos) return true;
            return false;
        },
        timeout);
}

// Both line editing and echo must be off; a password prompt, which turns off echo alone, does not
// count.
bool PtySession::waitForRawMode(milliseconds timeout) {
    return waitFor([&] { return (terminalModes().c_lflag & (ICANON | ECHO)) == 0; }, timeout);
}

// Makes at most one poll, which pending input or stderr can end early, so it may return with no
// new screen output.
void PtySession::pump(milliseconds upTo) {
    if (!readAvailable() && upTo.count() > 0) pollOnce(upTo);
}

bool PtySession::waitForExit(milliseconds timeout) {
    if (!waitFor([&] { return reap(); }, timeout)) return false;
    // The child's last output may still be in the pty.
    auto deadline = Clock::now() + IoLimit;
    // Reads until a round brings nothing. The limit covers a process the child left behind that
    // keeps writing; the result is still true, as the child itself has ended.
    while (readAvailable() && Clock::now() < deadline) {
    }
    return true;
}

bool PtySession::exited() const { return reap(); }
int PtySession::exitCode() const { return process_->exitCode(); }
int PtySession::termSignal() const { return process_->termSignal(); }
void PtySession::signal(int sig) { process_->signal(sig); }
pid_t PtySession::pid() const { return process_->pid(); }

std::string PtySession::stderrText() {
    drainStderr();
    return process_->stderrText();
}

// On Linux the master answers with the modes the child set on its side, so the session needs no
// slave descriptor of its own.
termios PtySession::terminalModes() const {
    termios t{};
    if (tcgetattr(master_, &t) != 0) throw sysError("tcgetattr");
    return t;
}

// The kernel is told first, so a failed ioctl leaves the emulator and the stored size as they
// were. Nothing is read in between, so the child's redraw meets an emulator of the new size.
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

// Blanks are kept up to the right edge. A wide character appears once but covers two columns, so
// an index into the text is not a column number: after one wide character, column 3 holds the
// second character.
std::string PtySession::rowText(int row) const {
    checkCell(row, 1);
    std::string out;
    for (int col = 1; col <= cols_;) {
        VTermScreenCell cell = cellOf(screen_, row, col);
        if (cell.chars[0] == 0) {
            out += ' ';
        } else if (cell.chars[0] != Continuation) {
            for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i)
                plat::appendUtf8(out, cell.chars[i]);
        }
        // An unset width of 0 must still advance by one, or the loop would not end.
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

// Gives a space for a blank cell and 0 for the right half of a wide character. Combining marks are
// left out, while rowText includes them.
char32_t PtySession::charAt(int row, int col) const {
    checkCell(row, col);
    uint32_t c = cellOf(screen_, row, col).chars[0];
    if (c == 0) return U' ';
    if (c == Continuation) return 0;
    return static_cast<char32_t>(c);
}

// Reverse video is not applied: a reversed cell still gives its own foreground, and reverseAt
// tells that the two are swapped.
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

// Asks libvterm's state layer, which counts from 0, and shifts to the 1-based rows used here.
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
