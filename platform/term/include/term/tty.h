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

// After restore(false): the cursor to a fresh line below the screen.
void moveBelowScreen();

// Sets the terminal up again after a continue (see takeEvents).
void resume();

// Pending notices from the signal handlers. While one is pending, reads of
// the input that would block fail with EAGAIN instead (the input is made
// O_NONBLOCK), so a program that waits in read() sees it at once; call
// readsBlockAgain() before takeEvents().
enum Event { Resized = 1, Continued = 2 };
int takeEvents();
bool eventsPending();  // no system call
void readsBlockAgain();  // the input's own blocking mode back; signal-safe

// Becomes readable when an event is pending; for poll().
int wakeFd();

}  // namespace plat::tty
