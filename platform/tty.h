#pragma once

namespace plat::tty {

// Puts the terminal in the state the program draws in (raw keys with signals
// kept, autowrap off) and arranges for restore() on every way out: the
// terminating signals restore and then end the process by the same signal;
// a stop restores and a continue sets up again.
void setup(int inFd, int outFd);

// Puts the terminal back as it was. Safe to call more than once and from a
// signal handler. The cursor goes below the screen, or stays where it is.
void restore(bool belowScreen = true);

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
