// The terminal benchmark: starts the real mnemovar in a pseudo-terminal,
// plays a fixed session (title, menu, a rejected choice, both documentation
// pages, entry of a pair, a drill with a miss and a hit) and the sessions
// beyond it (a one-row scroll, a file list that scrolls, a paste of answers
// through a 999-pair drill, a drill with retries and final misses, a resize),
// and measures every step: bytes sent against a computed lower bound in the
// controls of the terminal's entry, system calls (strace) and CPU time. An
// ncurses program then draws the same screens, recorded as the terminal
// showed them, under the same TERM, and is measured the same way in the same
// run. Every terminal tried is played; the one named as the argument (xterm's
// unless named) step by step.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "lower_bound.h"
#include "proc_stats.h"
#include "support/drill_paste.h"
#include "support/file_helpers.h"
#include "support/played_session.h"
#include "support/pty_session.h"
#include "support/terminal_controls.h"
#include "support/terminals.h"
#include "term_screen.h"

using namespace std::chrono_literals;
using testing_support::PtyOptions;
using testing_support::PtySession;

namespace {

constexpr int PastePairs = 999;
constexpr int DrillMisses = 3;    // questions missed three times in the drill beyond the session
constexpr int QuestionFiles = 150; // in the folder: a file list longer than the screen
constexpr auto WaitLimit = 60s;  // per step; strace slows the program down
constexpr auto Settled = 40ms;   // no output for this long: the step is over
constexpr auto ResizeWait = 3s;  // for the redraw after a resize (ncurses may send none)

enum class Group { Session, Scroll, Other, Beyond, Paste, Idle };

struct Step {
    std::string name;
    Group group;
    std::string keys;
    bool typed = false;  // the keys one at a time, each echo waited for
    std::function<bool(const PtySession&)> done = {};
    std::chrono::milliseconds idle{0};  // just wait this long
    int resizeRows = 0, resizeCols = 0;  // the terminal resized to this first
};

// Per step: what was measured.
struct Cost {
    std::size_t bytes = 0, bound = 0, keys = 0;
    std::uint64_t cpuNs = 0, calls = 0, readsWrites = 0;
};

bench::TermScreen capture(const PtySession& t) {
    bench::TermScreen s;
    for (int r = 1; r <= bench::TermScreen::Rows; ++r)
        for (int c = 1; c <= bench::TermScreen::Cols; ++c)
            s.at(r, c) = bench::TermCell{t.charAt(r, c), t.fgAt(r, c), t.bgAt(r, c), t.boldAt(r, c)};
    s.cursorRow = t.cursorRow();
    s.cursorCol = t.cursorCol();
    s.cursorVisible = t.cursorVisible();
    return s;
}

void add(std::vector<Step>& to, std::vector<testing_support::SessionStep> steps, Group group) {
    for (auto& s : steps) to.push_back({std::move(s.name), group, std::move(s.keys), s.typed, std::move(s.done)});
}

// The fixed session, the one-row scroll, the file list that scrolls; with
// `all`, the paste through 999 pairs; then a drill with retries and final
// misses, a resize and back, and with `all` the wait at the menu.
std::vector<Step> session(bool all) {
    using namespace testing_support;
    std::vector<Step> steps;
    add(steps, fixedSession(), Group::Session);
    std::vector<SessionStep> scroll = rowScroll();
    add(steps, {scroll[0]}, Group::Other);
    add(steps, {scroll[1]}, Group::Scroll);
    add(steps, {scroll[2]}, Group::Other);
    add(steps, loadListing(pasteQuestion(1)), Group::Other);
    if (all)
        steps.push_back({"paste: answers to 999 pairs", Group::Paste, pastedAnswers(1, PastePairs), false,
                         menuWaiting});
    else
        steps.push_back({"drill: E to the menu", Group::Other, "E\r", false, menuWaiting});
    std::vector<SessionStep> beyond = loadListing(pasteQuestion(1));
    for (SessionStep& s : drillWithMisses(DrillMisses, pasteAnswer(DrillMisses + 1))) beyond.push_back(std::move(s));
    add(steps, std::move(beyond), Group::Beyond);
    steps.push_back({"resize to 100 x 30", Group::Beyond, "", false, menuWaiting, {}, 30, 100});
    steps.push_back({"resize back to 80 x 25", Group::Beyond, "", false, menuWaiting, {}, 25, 80});
    if (all) steps.push_back({"waiting 2 s at the menu", Group::Idle, "", false, {}, 2000ms});
    return steps;
}

// One key or batch of keys to send and the screen that ends it.
struct Move {
    std::size_t step;
    std::string keys;
    std::function<bool(const PtySession&)> done;  // empty: the screen changes
    std::chrono::milliseconds idle{0};
    int resizeRows = 0, resizeCols = 0;
};

std::vector<Move> movesOf(const std::vector<Step>& steps) {
    std::vector<Move> moves;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        if (s.typed) {
            for (char c : s.keys) moves.push_back({i, std::string(1, c), {}});
        } else {
            moves.push_back({i, s.keys, s.done, s.idle, s.resizeRows, s.resizeCols});
        }
    }
    return moves;
}

void settle(PtySession& t) {
    std::size_t seen = t.output().size();
    auto quietSince = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - quietSince < Settled) {
        t.pump(5ms);
        if (t.output().size() != seen) {
            seen = t.output().size();
            quietSince = std::chrono::steady_clock::now();
        }
    }
}

struct Played {
    std::vector<Cost> perMove;
    std::vector<bench::Frame> frames;  // the screen after each move
};

// Plays the moves on a program started by `options`; `pid` gives the process
// to measure the CPU of, `log` (when strace runs it) its system calls.
std::optional<Played> play(const plat::vt::Terminal& terminal, PtyOptions options, const std::vector<Move>& moves,
                           bool traced, std::string& error) {
    std::optional<bench::StraceLog> log;
    const std::string logPath = options.workingDirectory + "/strace.log";
    if (traced) {
        log.emplace(logPath);
        options.args.insert(options.args.begin(), {"-qq", "-o", logPath, options.program});
        options.program = "strace";
    }
    // The screen shows what a terminal of this entry would: erases in its own
    // background where it has no bce. (Which controls each program sends is
    // for the tests to hold; ncurses sends more of the entry's.)
    auto filter = std::make_shared<testing_support::ControlFilter>(terminal, false);
    options.screenFilter = [filter](std::string_view bytes) { return filter->pass(bytes); };
    PtySession t(options);
    Played p;
    bench::TermScreen before = capture(t);
    std::size_t outAt = 0;
    int bellsAt = 0;
    std::uint64_t cpuAt = 0, callsAt = 0, ioAt = 0;
    for (const Move& m : moves) {
        if (!m.keys.empty()) t.send(m.keys);
        bool ok = true;
        if (m.resizeRows > 0) {
            // A resized terminal may have kept, moved or lost any cell: its
            // bound starts from nothing known.
            t.resize(m.resizeRows, m.resizeCols);
            t.waitFor([&] { return t.output().size() > outAt; }, ResizeWait);
            before = bench::TermScreen{};
            for (bench::TermCell& cell : before.cells) cell = bench::TermCell{U'\0', -2, -2};
            before.cursorRow = before.cursorCol = 0;
        } else if (m.idle.count() > 0) {
            std::this_thread::sleep_for(m.idle);
        } else if (m.done) {
            ok = t.waitFor([&] { return m.done(t); }, WaitLimit);
        } else {
            ok = t.waitFor([&] { return !capture(t).looksLike(before); }, WaitLimit);
        }
        if (!ok) {
            error = "no screen for move " + std::to_string(&m - moves.data()) + ":\n" + t.screenText();
            return std::nullopt;
        }
        settle(t);
        const bench::TermScreen after = capture(t);
        Cost c;
        c.bytes = t.output().size() - outAt;
        const int bells = t.bellCount() - bellsAt;
        c.bound = bench::lowerBound(terminal, before, after, bells);
        c.keys = m.keys.size();
        // Under strace the program is strace's child; only its calls are counted.
        if (!traced) {
            const std::uint64_t cpu = bench::cpuNanoseconds(t.pid());
            c.cpuNs = cpu - cpuAt;
            cpuAt = cpu;
            const std::uint64_t io = bench::readWriteCalls(t.pid());
            c.readsWrites = io - ioAt;
            ioAt = io;
        } else {
            const std::uint64_t calls = log->calls();
            c.calls = calls - callsAt;
            callsAt = calls;
        }
        p.perMove.push_back(c);
        p.frames.push_back({after, bells});
        outAt = t.output().size();
        bellsAt = t.bellCount();
        before = after;
    }
    return p;
}

// The peer draws frame k on the k-th key; its moves end on the same screens.
std::vector<Move> peerMoves(const std::vector<Move>& moves, const std::vector<bench::Frame>& frames) {
    std::vector<Move> out;
    for (std::size_t i = 0; i < moves.size(); ++i) {
        const bench::TermScreen want = frames[i].screen;
        if (moves[i].idle.count() > 0 || moves[i].resizeRows > 0) {
            out.push_back({moves[i].step, "", {}, moves[i].idle, moves[i].resizeRows, moves[i].resizeCols});
            continue;
        }
        out.push_back({moves[i].step, i == 0 ? "" : "k",
                       [want](const PtySession& t) { return capture(t).looksLike(want); }});
    }
    return out;
}

std::vector<Cost> perStep(const std::vector<Move>& moves, const Played& plain, const Played& traced,
                          std::size_t steps) {
    std::vector<Cost> out(steps);
    for (std::size_t i = 0; i < moves.size(); ++i) {
        Cost& c = out[moves[i].step];
        c.bytes += plain.perMove[i].bytes;
        c.bound += plain.perMove[i].bound;
        c.keys += plain.perMove[i].keys;
        c.cpuNs += plain.perMove[i].cpuNs;
        c.readsWrites += plain.perMove[i].readsWrites;
        c.calls += traced.perMove[i].calls;
    }
    return out;
}

double ratio(double a, double b) { return b > 0 ? a / b : 0; }

struct Goal {
    std::string what;
    double value, limit;
    const char* unit;
    bool measured = true;
};

// What one terminal's run measured: both programs, per step.
struct Run {
    std::vector<Step> steps;
    std::vector<Cost> ours, theirs;
};

// Plays the session on mnemovar under TERM=term, then the peer on the same
// screens under the same TERM; under strace too when `traced`.
std::optional<Run> runOn(const std::string& term, const std::filesystem::path& work, bool all, bool traced) {
    const plat::vt::Terminal& terminal = testing_support::terminalNamed(term);
    Run run;
    run.steps = session(all);
    const std::vector<Move> moves = movesOf(run.steps);
    PtyOptions mnemovar;
    mnemovar.program = MNEMOVAR_PATH;
    mnemovar.workingDirectory = work.string();
    mnemovar.setEnv = {{"TERM", term}};
    std::string error;
    auto plain = play(terminal, mnemovar, moves, false, error);
    auto tracedRun = plain && traced ? play(terminal, mnemovar, moves, true, error) : plain;
    if (!plain || !tracedRun) {
        std::fprintf(stderr, "mnemovar_bench: mnemovar under %s: %s\n", term.c_str(), error.c_str());
        return std::nullopt;
    }
    const std::string framesFile = (work / "frames").string();
    bench::saveFrames(framesFile, plain->frames);
    PtyOptions peer;
    peer.program = CURSES_PEER_PATH;
    peer.args = {framesFile};
    peer.workingDirectory = work.string();
    peer.setEnv = {{"TERM", term}};
    const std::vector<Move> pMoves = peerMoves(moves, plain->frames);
    auto peerPlain = play(terminal, peer, pMoves, false, error);
    auto peerTraced = peerPlain && traced ? play(terminal, peer, pMoves, true, error) : peerPlain;
    if (!peerPlain || !peerTraced) {
        std::fprintf(stderr, "mnemovar_bench: ncurses peer under %s: %s\n", term.c_str(), error.c_str());
        return std::nullopt;
    }
    run.ours = perStep(moves, *plain, *tracedRun, run.steps.size());
    run.theirs = perStep(pMoves, *peerPlain, *peerTraced, run.steps.size());
    return run;
}

void addCost(Cost& to, const Cost& from) {
    to.bytes += from.bytes;
    to.bound += from.bound;
    to.keys += from.keys;
    to.calls += from.calls;
    to.cpuNs += from.cpuNs;
    to.readsWrites += from.readsWrites;
}

// The steps whose bytes are furthest above their bound, for the table.
struct Worst {
    double ratio = 0;
    std::string step;
};

// Past the fixed session, the step furthest above its bound (steps of a few
// bytes, as a typed key, are left to the per-key goals).
Worst worstStep(const Run& r) {
    Worst w;
    for (std::size_t i = 0; i < r.steps.size(); ++i) {
        const Cost& c = r.ours[i];
        if (r.steps[i].group == Group::Idle || r.steps[i].typed || c.bound < 40) continue;
        const double x = ratio(static_cast<double>(c.bytes), static_cast<double>(c.bound));
        if (x > w.ratio) w = {x, r.steps[i].name};
    }
    return w;
}

}  // namespace

int main(int argc, char** argv) {
    const testing_support::TempDir folder("mnemovar-bench");
    const std::filesystem::path& work = folder.path();
    auto write = [&work](const std::string& name, const std::string& bytes) {
        std::ofstream(work / name, std::ios::binary) << bytes;
    };
    write("TALO.DTA", testing_support::numberedQuestionFile(PastePairs));
    for (int i = 1; i <= QuestionFiles; ++i) write("FILE" + std::to_string(i) + ".DTA", "Q\r\nA\r\n");
    const bool haveStrace = std::system("command -v strace >/dev/null 2>&1") == 0;

    // The terminal whose steps are shown one by one: xterm's unless named.
    const std::string main = argc > 1 ? argv[1] : "xterm-256color";
    const std::optional<Run> detailed = runOn(main, work, true, haveStrace);
    if (!detailed) return 2;
    const std::vector<Step>& steps = detailed->steps;
    const std::vector<Cost>& ours = detailed->ours;
    const std::vector<Cost>& theirs = detailed->theirs;
    std::printf("TERM=%s\n%-36s %8s %8s %6s %8s %6s %9s %9s\n", main.c_str(), "step", "bytes", "bound", "x bnd",
                "ncurses", "x nc", "syscalls", "CPU ms");
    Cost session, sessionPeer, typing, scroll, paste, idle, first = ours[0];
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Cost& c = ours[i];
        const Cost& p = theirs[i];
        std::printf("%-36s %8zu %8zu %6.2f %8zu %6.2f %4llu/%-4llu %4.1f/%-4.1f\n", steps[i].name.c_str(),
                    c.bytes, c.bound, ratio(static_cast<double>(c.bytes), static_cast<double>(c.bound)),
                    p.bytes, ratio(static_cast<double>(c.bytes), static_cast<double>(p.bytes)),
                    static_cast<unsigned long long>(c.calls), static_cast<unsigned long long>(p.calls),
                    static_cast<double>(c.cpuNs) / 1e6, static_cast<double>(p.cpuNs) / 1e6);
        if (steps[i].group == Group::Session) {
            addCost(session, c);
            addCost(sessionPeer, p);
        }
        if (steps[i].typed && steps[i].group == Group::Session) addCost(typing, c);
        if (steps[i].group == Group::Scroll) addCost(scroll, c);
        if (steps[i].group == Group::Paste) addCost(paste, c);
        if (steps[i].group == Group::Idle) addCost(idle, c);
    }
    std::printf("(syscalls and CPU: mnemovar/ncurses; syscalls counted under strace%s)\n\n",
                haveStrace ? "" : " - strace not found, not measured");

    const double keys = static_cast<double>(typing.keys);
    std::vector<Goal> goals = {
        {"whole session, times the lower bound", ratio(session.bytes, session.bound), 1.10, "x"},
        {"whole session, times ncurses", ratio(session.bytes, sessionPeer.bytes), 0.75, "x"},
        {"first frame, times its bound", ratio(first.bytes, first.bound), 1.2, "x"},
        {"one-row scroll, times its bound", ratio(scroll.bytes, scroll.bound), 2.0, "x"},
        {"pasted 999-pair drill: output", static_cast<double>(paste.bytes) / 1000.0, 100, "KB"},
        {"pasted 999-pair drill: CPU", static_cast<double>(paste.cpuNs) / 1e6, 50, "ms"},
        // A wait for keys and notices (poll), the read, the echo's write.
        {"system calls per typed key (strace)", ratio(static_cast<double>(typing.calls), keys), 3, "",
         haveStrace},
        {"  of them reads and writes (/proc io)", ratio(static_cast<double>(typing.readsWrites), keys), 2, ""},
        {"bytes per echoed key", ratio(static_cast<double>(typing.bytes), keys), 1, ""},
        {"CPU while waiting 2 s", static_cast<double>(idle.cpuNs) / 1e6, 0, "ms"},
    };

    // Every terminal tried: the whole session beside ncurses under the same
    // TERM, and the worst step of any session.
    std::printf("%-24s %8s %8s %6s %8s %6s  %s\n", "TERM", "bytes", "bound", "x bnd", "ncurses", "x nc",
                "worst step, x its bound");
    for (std::string_view name : testing_support::TriedTerminals) {
        const std::string term(name);
        std::optional<Run> r = term == main ? detailed : runOn(term, work, false, false);
        if (!r) return 2;
        Cost ours1, theirs1;
        for (std::size_t i = 0; i < r->steps.size(); ++i) {
            if (r->steps[i].group != Group::Session) continue;
            addCost(ours1, r->ours[i]);
            addCost(theirs1, r->theirs[i]);
        }
        const Worst w = worstStep(*r);
        const double xb = ratio(ours1.bytes, ours1.bound), xn = ratio(ours1.bytes, theirs1.bytes);
        std::printf("%-24s %8zu %8zu %6.2f %8zu %6.2f  %.2f (%s)\n", term.c_str(), ours1.bytes, ours1.bound, xb,
                    theirs1.bytes, xn, w.ratio, w.step.c_str());
        goals.push_back({term + ": session x bound", xb, 1.10, "x"});
        goals.push_back({term + ": session x ncurses", xn, 0.75, "x"});
        goals.push_back({term + ": worst step x bound", w.ratio, 1.2, "x"});
    }
    std::printf("\n");

    bool met = true;
    std::printf("%-40s %10s %10s\n", "goal", "measured", "at most");
    for (const Goal& g : goals) {
        if (!g.measured) {
            std::printf("%-40s %10s\n", g.what.c_str(), "not measured");
            met = false;
            continue;
        }
        const bool ok = g.value <= g.limit + 1e-9;
        met = met && ok;
        std::printf("%-40s %9.2f%-2s %8.2f%-2s %s\n", g.what.c_str(), g.value, g.unit, g.limit, g.unit,
                    ok ? "met" : "MISSED");
    }
    return met ? 0 : 1;
}
