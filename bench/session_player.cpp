/*
 * Plays scripted sessions on a program in a pseudo-terminal and measures what each screen change
 * cost. Steps are the script: movesOf breaks them into moves, play sends each move, waits for its
 * screen and records the cost and the frame, and perStep adds the costs up again by step. runOn
 * ties these together and plays mnemovar first, because its recorded frames are both what the peer
 * draws and the screens the peer's moves wait for. Byte, CPU and memory figures come from a plain
 * play and the system calls from a second one under strace, so both must follow the same moves.
 */
#include "session_player.h"

#include <fstream>
#include <memory>
#include <thread>

#include "lower_bound.h"
#include "pen_tracker.h"
#include "proc_stats.h"
#include "support/drill_paste.h"
#include "support/played_session.h"
#include "support/terminal_controls.h"
#include "support/terminals.h"

using namespace std::chrono_literals;
using testing_support::PtyOptions;
using testing_support::PtySession;

namespace bench {

namespace {

// Sets both the pairs written to TALO.DTA and the answers pasted, so the two stay equal.
constexpr int PastePairs = 999;
constexpr int DrillMisses = 3;      // questions missed three times in the drill beyond the session
constexpr int QuestionFiles = 150;  // in the folder: a file list longer than the screen
constexpr auto WaitLimit = 60s;     // per step; strace slows the program down
constexpr auto Settled = 40ms;      // no output for this long: the step is over
constexpr auto ResizeWait = 3s;     // for the redraw after a resize (ncurses may send none)

// The steps come by value so that their strings and predicates can be moved out. The idle time and
// resize sizes keep their zero defaults.
void add(std::vector<Step>& to, std::vector<testing_support::SessionStep> steps, const std::string& session,
         Group group) {
    for (auto& s : steps)
        to.push_back({std::move(s.name), session, group, std::move(s.keys), s.typed, std::move(s.done)});
}

void settle(PtySession& t) {
    std::size_t seen = t.output().size();
    auto quietSince = std::chrono::steady_clock::now();
    // New output starts the 40 ms afresh: output at 0, 30 and 60 ms ends the wait at about 100 ms.
    // Returning sooner would charge the rest of this move's bytes to the next one.
    while (std::chrono::steady_clock::now() - quietSince < Settled) {
        t.pump(5ms);
        if (t.output().size() != seen) {
            seen = t.output().size();
            quietSince = std::chrono::steady_clock::now();
        }
    }
}

}  // namespace

TermScreen capture(const PtySession& t) {
    TermScreen s;
    // Rows and columns count from 1. Only the top left 25 x 80 cells are read, also while the
    // terminal is resized to 100 x 30.
    for (int r = 1; r <= TermScreen::Rows; ++r)
        for (int c = 1; c <= TermScreen::Cols; ++c)
            s.at(r, c) = TermCell{t.charAt(r, c), t.fgAt(r, c), t.bgAt(r, c), t.boldAt(r, c)};
    s.cursorRow = t.cursorRow();
    s.cursorCol = t.cursorCol();
    s.cursorVisible = t.cursorVisible();
    return s;
}

void showAsEntry(const plat::vt::Terminal& terminal, PtyOptions& options) {
    // (Which controls each program sends is for the tests to hold; ncurses
    // sends more of the entry's.)
    auto filter = std::make_shared<testing_support::ControlFilter>(terminal, false);
    // Copies of the callback share one filter object. play calls this on its own copy of the
    // options, so each play gets a new filter.
    options.screenFilter = [filter](std::string_view bytes) { return filter->pass(bytes); };
}

std::vector<Step> sessions(bool all) {
    using namespace testing_support;
    std::vector<Step> steps;
    add(steps, fixedSession(), "fixed session", Group::Session);
    std::vector<SessionStep> scroll = rowScroll();
    // The three steps are played in order, but only the middle one is counted in the Scroll group.
    add(steps, {scroll[0]}, "one-row scroll", Group::Other);
    add(steps, {scroll[1]}, "one-row scroll", Group::Scroll);
    add(steps, {scroll[2]}, "one-row scroll", Group::Other);
    add(steps, loadListing(pasteQuestion(1)), "file list", Group::Other);
    // Both branches end at the menu, where the next listing is loaded from.
    if (all)
        steps.push_back({"paste: answers to 999 pairs", "paste through 999 pairs", Group::Paste,
                         pastedAnswers(1, PastePairs), false, menuWaiting});
    else
        steps.push_back({"drill: E to the menu", "file list", Group::Other, "E\r", false, menuWaiting});
    std::vector<SessionStep> beyond = loadListing(pasteQuestion(1));
    for (SessionStep& s : drillWithMisses(DrillMisses, pasteAnswer(DrillMisses + 1))) beyond.push_back(std::move(s));
    add(steps, std::move(beyond), "drill with final misses", Group::Beyond);
    add(steps, quitDeclined(), "quit declined", Group::Beyond);
    add(steps, replyToLastColumn(), "reply to the last column", Group::Beyond);
    steps.push_back({"resize to 100 x 30", "resize", Group::Beyond, "", false, menuWaiting, {}, 30, 100});
    steps.push_back({"resize back to 80 x 25", "resize", Group::Beyond, "", false, menuWaiting, {}, 25, 80});
    // There is no screen to wait for here: play looks at idle before done, and the time alone ends
    // the step.
    if (all) steps.push_back({"waiting 2 s at the menu", "waiting", Group::Idle, "", false, {}, 2000ms});
    return steps;
}

std::vector<Step> upToTyping() {
    std::vector<Step> steps;
    for (Step& s : sessions(false)) {
        const bool last = s.typed;
        steps.push_back(std::move(s));
        if (last) break;
    }
    return steps;
}

void addCost(Cost& to, const Cost& from) {
    to.bytes += from.bytes;
    to.bound += from.bound;
    to.keys += from.keys;
    to.calls += from.calls;
    to.cpuNs += from.cpuNs;
    to.readsWrites += from.readsWrites;
    // A high-water mark does not add up: 3000 and 3200 kB give 3200, where the other figures are
    // summed.
    to.peakKb = std::max(to.peakKb, from.peakKb);
}

std::vector<Move> movesOf(const std::vector<Step>& steps) {
    std::vector<Move> moves;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        if (s.typed) {
            // One move per byte, with done left empty so that play waits for the screen to change:
            // step 4 with keys "AB" gives {4, "A"} and {4, "B"}.
            for (char c : s.keys) moves.push_back({i, std::string(1, c), {}});
        } else {
            moves.push_back({i, s.keys, s.done, s.idle, s.resizeRows, s.resizeCols});
        }
    }
    return moves;
}

// The counters read are running totals, so a move's cost is the total now less the total when the
// move before ended, kept in the variables named At. They start at 0, so the first move also
// carries what the program spent starting. A move whose screen does not come within WaitLimit ends
// the whole play with an empty result and the screen's text in error.
std::optional<Played> play(const plat::vt::Terminal& terminal, PtyOptions options, const std::vector<Move>& moves,
                           bool traced, std::string& error) {
    std::optional<StraceLog> log;
    const std::string logPath = options.workingDirectory + "/strace.log";
    if (traced) {
        log.emplace(logPath);
        // strace's own arguments and the program's path go ahead of the program's arguments. The
        // path must be copied in here, before the next line replaces it.
        options.args.insert(options.args.begin(), {"-qq", "-o", logPath, options.program});
        options.program = "strace";
    }
    showAsEntry(terminal, options);
    PtySession t(options);
    Played p;
    TermScreen before = capture(t);
    PenTracker pen;  // as each move begins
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
            // The result is not checked: a program that sends nothing after a resize costs the
            // wait but does not fail the move.
            t.waitFor([&] { return t.output().size() > outAt; }, ResizeWait);
            before = TermScreen{};
            // Colour -2 is neither a palette index nor the default -1, so no captured cell looks
            // like these, and cursor position 0 lies off a screen counted from 1.
            for (TermCell& cell : before.cells) cell = TermCell{U'\0', -2, -2};
            before.cursorRow = before.cursorCol = 0;
        } else if (m.idle.count() > 0) {
            std::this_thread::sleep_for(m.idle);
        } else if (m.done) {
            ok = t.waitFor([&] { return m.done(t); }, WaitLimit);
        } else {
            // A visible cursor is part of the comparison, so a typed space that changes no cell
            // still counts as a change once the cursor moves.
            ok = t.waitFor([&] { return !capture(t).looksLike(before); }, WaitLimit);
        }
        if (!ok) {
            error = "no screen for move " + std::to_string(&m - moves.data()) + ":\n" + t.screenText();
            return std::nullopt;
        }
        settle(t);
        const TermScreen after = capture(t);
        Cost c;
        c.bytes = t.output().size() - outAt;
        const int bells = t.bellCount() - bellsAt;
        // The pen is still as the move found it, which the bound starts from, so it is fed this
        // move's output only afterwards.
        c.bound = lowerBound(terminal, before, after, bells, &pen.pen());
        c.keys = m.keys.size();
        // Under strace the program is strace's child; only its calls are counted.
        if (!traced) {
            const std::uint64_t cpu = cpuNanoseconds(t.pid());
            c.cpuNs = cpu - cpuAt;
            cpuAt = cpu;
            const std::uint64_t io = readWriteCalls(t.pid());
            c.readsWrites = io - ioAt;
            ioAt = io;
            c.peakKb = peakKilobytes(t.pid());
        } else {
            const std::uint64_t calls = log->calls();
            c.calls = calls - callsAt;
            callsAt = calls;
        }
        p.perMove.push_back(c);
        p.frames.push_back({after, bells});
        // Only this move's bytes go in: with outAt at 1200 and 1260 bytes of output, the last 60.
        // outAt may move on only after this.
        pen.feed(std::string_view(t.output()).substr(outAt));
        outAt = t.output().size();
        bellsAt = t.bellCount();
        before = after;
    }
    return p;
}

std::vector<Move> peerMoves(const std::vector<Move>& moves, const std::vector<Frame>& frames) {
    std::vector<Move> out;
    for (std::size_t i = 0; i < moves.size(); ++i) {
        const TermScreen want = frames[i].screen;
        if (moves[i].idle.count() > 0 || moves[i].resizeRows > 0) {
            out.push_back({moves[i].step, "", {}, moves[i].idle, moves[i].resizeRows, moves[i].resizeCols});
            continue;
        }
        // The first move sends no key and waits for the opening screen; a later one sends a single
        // k, even where mnemovar took a batch of keys. The predicate holds its own copy of the
        // screen, so it does not depend on frames staying alive.
        out.push_back({moves[i].step, i == 0 ? "" : "k",
                       [want](const PtySession& t) { return capture(t).looksLike(want); }});
    }
    return out;
}

std::vector<Cost> perStep(const std::vector<Move>& moves, const Played& plain, const Played* traced,
                          std::size_t steps) {
    std::vector<Cost> out(steps);
    for (std::size_t i = 0; i < moves.size(); ++i) {
        Cost c = plain.perMove[i];
        // Moves and both plays share one index. Calls come from the traced play, or are 0 without
        // one; the other figures are the plain play's, which strace does not slow.
        c.calls = traced != nullptr ? traced->perMove[i].calls : 0;
        addCost(out[moves[i].step], c);
    }
    return out;
}

PtyOptions mnemovarIn(const std::filesystem::path& work, const std::string& term) {
    PtyOptions o;
    o.program = MNEMOVAR_PATH;
    o.workingDirectory = work.string();
    o.setEnv = {{"TERM", term}};
    return o;
}

PtyOptions peerIn(const std::filesystem::path& work, const std::string& term, const std::string& framesFile) {
    PtyOptions o;
    o.program = CURSES_PEER_PATH;
    o.args = {framesFile};
    o.workingDirectory = work.string();
    o.setEnv = {{"TERM", term}};
    return o;
}

void fillFolder(const std::filesystem::path& work) {
    auto write = [&work](const std::string& name, const std::string& bytes) {
        // The stream is a temporary, closed when the statement ends, and binary mode writes CR LF
        // as given.
        std::ofstream(work / name, std::ios::binary) << bytes;
    };
    write("TALO.DTA", testing_support::numberedQuestionFile(PastePairs));
    for (int i = 1; i <= QuestionFiles; ++i) write("FILE" + std::to_string(i) + ".DTA", "Q\r\nA\r\n");
}

std::optional<Run> runOn(const std::string& term, const std::filesystem::path& work, bool all, bool traced,
                         bool peer, std::string& error) {
    const plat::vt::Terminal& terminal = testing_support::terminalNamed(term);
    Run run;
    run.steps = sessions(all);
    run.moves = movesOf(run.steps);
    // One program's plays (under strace too when `traced`), its costs per step
    // and its plain play kept.
    auto measure = [&](const char* who, const PtyOptions& options, const std::vector<Move>& moves,
                       std::vector<Cost>& costs, Played& played) {
        auto plain = play(terminal, options, moves, false, error);
        // Tried only once the plain play has succeeded, so error still tells of the first failure.
        auto tracedRun = plain && traced ? play(terminal, options, moves, true, error) : std::nullopt;
        if (!plain || (traced && !tracedRun)) {
            error = std::string(who) + " under " + term + ": " + error;
            return false;
        }
        // The costs must be added up before the plain play is moved out below.
        costs = perStep(moves, *plain, tracedRun ? &*tracedRun : nullptr, run.steps.size());
        played = std::move(*plain);
        return true;
    };
    if (!measure("mnemovar", mnemovarIn(work, term), run.moves, run.ours, run.oursPlayed)) return std::nullopt;
    run.peer = peer;
    if (!peer) return run;
    const std::string framesFile = (work / ("frames-" + term)).string();
    // The peer is given this file as its argument, so it has to be written before the peer is
    // played.
    saveFrames(framesFile, run.oursPlayed.frames);
    run.peerMoves = peerMoves(run.moves, run.oursPlayed.frames);
    if (!measure("ncurses peer", peerIn(work, term, framesFile), run.peerMoves, run.theirs, run.theirsPlayed))
        return std::nullopt;
    return run;
}

// A zero divisor, such as the bound of a move that changed nothing, gives 0 and not infinity.
double ratio(double a, double b) { return b > 0 ? a / b : 0; }

}  // namespace bench
