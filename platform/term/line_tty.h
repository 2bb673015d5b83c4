#pragma once
// The terminal's modes in line mode: its own, with line editing (and what
// else typing a line relies on, also on a terminal left raw), while a
// line is typed; single keys without echo only while a key is read. Every
// way out, and a stop, puts its own modes back.
namespace plat::lineTty {

// Takes the terminal's modes, once; fd is the input, a terminal. Whether
// the modes lines are typed in echo them.
bool take(int fd);
// Single keys (true) or the terminal's own line editing (false).
void singleKeys(bool on);
// The modes as they were taken, as on a way out; a later take() takes the
// terminal anew.
void restore();

}  // namespace plat::lineTty
