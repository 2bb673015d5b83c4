// A child program run in a pseudo-terminal, its output read back through
// libvterm so tests see the screen a user would see.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/child_process.h"

struct VTerm;
struct VTermScreen;

namespace testing_support {

struct PtyOptions {
    std::string program;  // path of the binary (a bare name is looked up in PATH)
    std::vector<std::string> args;
    std::string workingDirectory;  // empty = current
    // Applied after unsetEnv. TERM=xterm-256color and LANG=C.UTF-8 unless set
    // or unset here; LINES, COLUMNS, LC_ALL and LC_CTYPE are removed unless
    // set here.
    std::vector<std::pair<std::string, std::string>> setEnv;
    std::vector<std::string> unsetEnv;
    int rows = 25, cols = 80;
    bool captureStderr = false;  // true: stderr to a pipe (stderrText); false: stderr is the pty
    bool stdinFromPty = true;    // false: stdin is /dev/null
    // An 8-bit terminal (ISO 8859-1): each byte from 0x80 up is the character
    // of that number, 0x80-0x9F the C1 controls. Otherwise UTF-8.
    bool eightBit = false;
    // What the screen is fed: the output through this, when set (UTF-8 only;
    // output() keeps every byte). Called with the output in pieces cut anywhere.
    std::function<std::string(std::string_view)> screenFilter;
};

class PtySession {
public:
    // Throws std::system_error when the pty or the child cannot be made.
    // A program that cannot be started exits with status 127 (ChildProcess).
    explicit PtySession(PtyOptions options);
    ~PtySession();  // SIGKILLs the child's process group, reaps the child
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;

    // Bytes as the terminal would send them for keys. Keeps reading the
    // child's output meanwhile; throws std::runtime_error if the child has
    // not taken them within 5 s or has exited.
    void send(std::string_view bytes);

    // Reads output into the screen until cond() holds or timeout passes.
    bool waitFor(const std::function<bool()>& cond,
                 std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // utf8 within one row of the screen.
    bool waitForText(std::string_view utf8,
                     std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Until the tty has ICANON and ECHO off.
    bool waitForRawMode(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Reads what is available, waiting up to upTo for the first bytes.
    void pump(std::chrono::milliseconds upTo = std::chrono::milliseconds(0));

    // Rows and columns are 1-based; outside the screen throws std::out_of_range.
    std::string rowText(int row) const;  // UTF-8, every column, empty cells as ' '
    std::string screenText() const;      // all rows joined with '\n'
    // Empty cell = U+0020; the right half of a wide character = 0.
    char32_t charAt(int row, int col) const;
    // Palette index, -1 for the default colour, -2 for a direct RGB colour.
    int fgAt(int row, int col) const;
    int bgAt(int row, int col) const;
    bool boldAt(int row, int col) const;
    bool blinkAt(int row, int col) const;
    bool reverseAt(int row, int col) const;
    int rows() const { return rows_; }
    int cols() const { return cols_; }
    int cursorRow() const;
    int cursorCol() const;
    bool cursorVisible() const { return cursorVisible_; }
    bool altScreen() const { return altScreen_; }
    int bellCount() const { return bells_; }
    const std::string& output() const { return output_; }  // every byte read from the pty
    std::string stderrText();                               // all stderr so far (captureStderr)

    // Keeps reading output while waiting; true once the child is reaped.
    // Reaping also kills whatever is left in the child's process group.
    bool waitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    bool exited() const;
    int exitCode() const;    // -1 if killed by a signal or not exited yet
    int termSignal() const;  // 0 if exited normally or not exited yet

    termios terminalModes() const;  // the tty's current modes (throws std::system_error)
    void resize(int rows, int cols);  // the child's foreground group gets SIGWINCH
    void signal(int sig);             // to the child; nothing once it is reaped
    pid_t pid() const;

private:
    struct Callbacks;  // libvterm's hooks into this session
    bool readAvailable();
    bool pollOnce(std::chrono::milliseconds timeout);
    void flushInput();
    void drainStderr();
    bool reap() const;
    void checkCell(int row, int col) const;

    std::unique_ptr<ChildProcess> process_;  // in its own session, the pty its terminal
    int master_ = -1;
    bool slaveGone_ = false;  // no process has the child's side open
    int inputError_ = 0;      // errno of a failed write to the pty
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    int rows_, cols_;
    bool cursorVisible_ = true;
    bool altScreen_ = false;
    int bells_ = 0;
    bool eightBit_ = false;
    std::function<std::string(std::string_view)> screenFilter_;
    std::string output_;
    std::string toChild_;  // keys and terminal replies not yet written
};

}  // namespace testing_support
