#pragma once
#include <string>

namespace plat::tty {

// Puts the terminal in the state the program draws in (raw keys with signals
// kept, autowrap off) and arranges for leave() on every way out: each signal
// whose default action ends the process (unless it was ignored at the start)
// leaves and then ends the process by the same signal, so that its exit
// status is the true one; std::terminate leaves before it aborts. A stop
// restores, and a continue is only noted: the program calls resume().
void setup(int inFd, int outFd);

// Puts the terminal back as it was. Safe to call more than once. The cursor
// goes below the screen, or stays where it is.
void restore(bool belowScreen = true);

// After restore(false): the cursor to a fresh line below the screen.
void moveBelowScreen();

// What every way out does first, from a signal handler too: the terminal put
// back, the temporary files of saves under way removed, a running printer
// command ended.
void leave() noexcept;

// From now on an allocation that cannot be met leaves, writes report on
// standard error and ends the process with status.
void endOnOutOfMemory(std::string report, int status);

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
