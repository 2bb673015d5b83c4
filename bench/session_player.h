#pragma once
// The benchmark's sessions played on a program in a pseudo-terminal: the real
// mnemovar, then the ncurses peer drawing the screens mnemovar showed, under
// the same TERM. Every move is measured against the lower bound of the screen
// change it made: the bytes sent, the CPU time, the peak memory, and under
// strace the system calls. The benchmark and the test of the bound both play
// them.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/pty_session.h"
#include "term/vt.h"
#include "term_screen.h"

namespace bench {

// Where a step counts: the fixed session's keys and screens, or one of the
// sessions beyond it.
enum class Group { Session, Scroll, Other, Beyond, Paste, Idle };

struct Step {
    std::string name;
    std::string session;  // the session it belongs to, by name
    Group group;
    std::string keys;
    bool typed = false;  // the keys one at a time, each echo waited for
    std::function<bool(const testing_support::PtySession&)> done = {};
    std::chrono::milliseconds idle{0};  // just wait this long
    int resizeRows = 0, resizeCols = 0;  // the terminal resized to this first
};

// The sessions played, in order. With `all`, the paste through 999 pairs and
// the wait at the menu as well.
std::vector<Step> sessions(bool all);
// From the start up to the question typed key by key in the entry.
std::vector<Step> upToTyping();

// A move or a step: what was measured.
struct Cost {
    std::size_t bytes = 0, bound = 0, keys = 0;
    std::uint64_t cpuNs = 0, calls = 0, readsWrites = 0;
    std::uint64_t peakKb = 0;  // VmHWM once it ended
};

void addCost(Cost& to, const Cost& from);

// One key or batch of keys to send and the screen that ends it.
struct Move {
    std::size_t step;
    std::string keys;
    std::function<bool(const testing_support::PtySession&)> done;  // empty: the screen changes
    std::chrono::milliseconds idle{0};
    int resizeRows = 0, resizeCols = 0;
};

std::vector<Move> movesOf(const std::vector<Step>& steps);

// The screen as the emulator shows it.
TermScreen capture(const testing_support::PtySession& t);
// The emulator fed what a terminal of this entry acts on: erases in its own
// background where the entry has no bce.
void showAsEntry(const plat::vt::Terminal& terminal, testing_support::PtyOptions& options);

struct Played {
    std::vector<Cost> perMove;
    std::vector<Frame> frames;  // the screen after each move
};

// Plays the moves on the program `options` start; under strace (which then
// counts its system calls, and no CPU or memory is read) when `traced`.
std::optional<Played> play(const plat::vt::Terminal& terminal, testing_support::PtyOptions options,
                           const std::vector<Move>& moves, bool traced, std::string& error);

// The peer's moves: frame k drawn on the k-th key, each ending on its screen.
std::vector<Move> peerMoves(const std::vector<Move>& moves, const std::vector<Frame>& frames);

std::vector<Cost> perStep(const std::vector<Move>& moves, const Played& plain, const Played* traced,
                          std::size_t steps);

// Options that start mnemovar, and the peer on a file of frames, in `work`
// under TERM=term.
testing_support::PtyOptions mnemovarIn(const std::filesystem::path& work, const std::string& term);
testing_support::PtyOptions peerIn(const std::filesystem::path& work, const std::string& term,
                                   const std::string& framesFile);

// The question files the sessions load: TALO.DTA of 999 numbered pairs, and
// 150 more for a file list longer than the screen.
void fillFolder(const std::filesystem::path& work);

// What one terminal's run measured: both programs, per step and per move.
struct Run {
    std::vector<Step> steps;
    std::vector<Move> moves, peerMoves;
    std::vector<Cost> ours, theirs;  // per step
    Played oursPlayed, theirsPlayed;
    bool peer = false;  // the peer was played (it needs the terminal's entry)
};

// Plays the sessions on mnemovar under TERM=term, then (with `peer`) the peer
// on the same screens under the same TERM; under strace too when `traced`.
std::optional<Run> runOn(const std::string& term, const std::filesystem::path& work, bool all, bool traced,
                         bool peer, std::string& error);

double ratio(double a, double b);

}  // namespace bench
