#pragma once
#include "term/vt.h"

namespace plat::tty {

// Puts the terminal in the state the program draws in (raw keys with signals
// kept, autowrap off), and puts it back on every way out (a hook of waysOut,
// which the program sets up with waysOut::catchEndings). A stop restores,
// and a continue is only noted: the program calls resume(). The set-up and
// restore strings are the description's, taken at the first call.
void setup(int inFd, int outFd, const vt::Terminal& terminal = vt::Terminal::plain());

// Puts the terminal back as it was. Safe to call more than once. The cursor
// goes below the screen, or stays where it is.
void restore(bool belowScreen = true);

// After restore(false): the cursor to a fresh line below the screen. Once:
// what was written there since (a note, a report) stays, on a terminal of
// any height.
void moveBelowScreen();

// Sets the terminal up again after a continue (see takeEvents); false when
// the program is not in the terminal's foreground (continued by the shell's
// bg), and then the terminal is left to its job until the next continue.
bool resume();
// The terminal is set up for the program: it draws on it.
bool active();

// The keys are read from a file description of the terminal of the
// program's own (-1: none, the input is no terminal or cannot be opened
// anew; then wait with poll() on the input and wakeFd()). While a notice
// from the signal handlers is pending, reads of it that would block fail
// with EAGAIN instead (it is made O_NONBLOCK), so a program that waits in
// read() sees the notice at once; call readsBlockAgain() before
// takeEvents(). The input's own description, shared with the shell and
// every program on the terminal, is never changed.
int keyboardFd();
enum Event { Resized = 1, Continued = 2 };
int takeEvents();
bool eventsPending();  // no system call
void readsBlockAgain();  // the keyboard's blocking reads back; signal-safe

// Becomes readable when an event is pending; for poll().
int wakeFd();

}  // namespace plat::tty
