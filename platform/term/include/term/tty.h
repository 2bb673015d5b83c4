#pragma once
#include "term/vt.h"

namespace plat::tty {

// Puts the terminal in the state the program draws in (raw keys with signals
// kept, autowrap off), and puts it back on every way out (a hook of waysOut,
// which the program sets up with waysOut::catchEndings). A stop restores,
// and a continue is only noted: the program calls resume(). The set-up and
// restore strings are the description's. Called again after the terminal
// was put back, it takes the terminal anew (a console made afresh).
void setup(int inFd, int outFd, const vt::Terminal& terminal = vt::Terminal::plain());

// Puts the terminal back as it was. Safe to call more than once. The cursor
// goes below the screen, or stays where it is; `cursorShown`: where it stays,
// a frame has just shown it.
void restore(bool belowScreen = true, bool cursorShown = false);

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

// The signals' notices: a resize, a continue. Each also makes wakeFd()
// readable and ends a wait of poll() for it; a continue also ends a read of
// the keyboard that the stop interrupted.
enum Event { Resized = 1, Continued = 2 };
int takeEvents();
bool eventsPending();  // no system call

// Becomes readable when an event is pending; for poll().
int wakeFd();

}  // namespace plat::tty
