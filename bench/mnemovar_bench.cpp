// The terminal benchmark: starts the real mnemovar in a pseudo-terminal,
// plays a fixed session (title, menu, a rejected choice, both documentation
// pages, entry of a pair, a drill with a miss and a hit), a one-row scroll and
// a paste of answers through a 999-pair drill, and measures every step: bytes
// sent against a computed lower bound, system calls (strace) and CPU time.
// An ncurses program then draws the same screens, recorded as the terminal
// showed them, and is measured the same way in the same run.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "lower_bound.h"
#include "proc_stats.h"
#include "support/drill_paste.h"
#include "support/file_helpers.h"
#include "support/pty_session.h"
#include "term_screen.h"

using namespace std::chrono_literals;
using testing_support::PtyOptions;
using testing_support::PtySession;

namespace {

constexpr int PastePairs = 999;
constexpr auto WaitLimit = 60s;  // per step; strace slows the program down
constexpr auto Settled = 40ms;   // no output for this long: the step is over

enum class Group { Session, Scroll, Other, Paste, Idle };

struct Step {
    const char* name;
    Group group;
    std::string keys;
    bool typed = false;  // the keys one at a time, each echo waited for
    std::function<bool(const PtySession&)> done = {};
    std::chrono::milliseconds idle{0};  // just wait this long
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
            s.at(r, c) = bench::TermCell{t.charAt(r, c), t.fgAt(r, c), t.bgAt(r, c)};
    s.cursorRow = t.cursorRow();
    s.cursorCol = t.cursorCol();
    s.cursorVisible = t.cursorVisible();
    return s;
}

bool shows(const PtySession& t, std::string_view text) {
    for (int r = 1; r <= t.rows(); ++r)
        if (t.rowText(r).find(text) != std::string::npos) return true;
    return false;
}

bool menuShown(const PtySession& t) {
    return t.rowText(22).find("WHAT NUMBER DO YOU WISH TO RUN") != std::string::npos &&
           t.cursorRow() == 22 && t.cursorCol() == 67 && !shows(t, "YOU MUST ENTER") &&
           !shows(t, "PRESS ANY KEY");
}

std::function<bool(const PtySession&)> showing(std::string text) {
    return [text](const PtySession& t) { return shows(t, text); };
}

std::vector<Step> session() {
    std::string title;
    for (char c : std::string("Press space bar to continue")) title += std::string{c, ' '};
    const std::string longChoice(16, 'x');  // wraps below the menu's prompt
    return {
        {"title (first frame)", Group::Session, "", false, showing(title)},
        {"menu", Group::Session, " ", false, menuShown},
        {"rejected choice: beep and note", Group::Session, "9\r", false,
         showing("YOU MUST ENTER A NUMBER FROM 1 TO 7")},
        {"menu again after the note", Group::Session, "", false, menuShown},
        {"documentation page 1", Group::Session, "6\r", false, showing("< PRESS ANY KEY TO CONTINUE >")},
        {"documentation page 2 (scrolls)", Group::Session, " ", false, showing("the sample stays intact.")},
        {"menu", Group::Session, " ", false, menuShown},
        {"entry: introduction", Group::Session, "1\r", false, showing("Now you can enter")},
        {"entry: question screen", Group::Session, " ", false,
         showing("THIS IS QUESTION # 1 YOU ARE ENTERING:")},
        {"entry: question typed", Group::Session, "Who painted the Mona Lisa?", true},
        {"entry: answer asked", Group::Session, "\r", false, showing("NOW ENTER THE ANSWER.....")},
        {"entry: answer typed", Group::Session, "Leonardo", true},
        {"entry: next question screen", Group::Session, "\r", false,
         showing("THIS IS QUESTION # 2 YOU ARE ENTERING:")},
        {"drill: first question", Group::Session, "0\r", false, showing("\"Who painted the Mona Lisa?\"")},
        {"drill: a miss", Group::Session, "picasso\r", false, showing("NO, NOT QUITE.")},
        {"drill: second try", Group::Session, " ", false, showing("AND THIS IS YOUR 2ND TRY FOR IT.")},
        {"drill: a hit", Group::Session, "leonardo\r", false, showing("GREAT....YOU GOT IT !")},
        {"menu after the drill", Group::Session, " ", false, menuShown},
        {"a choice typed past the row's end", Group::Other, longChoice, true},
        {"one-row scroll: the note below it", Group::Scroll, "\r", false,
         showing("YOU MUST ENTER A NUMBER FROM 1 TO 7")},
        {"menu again after the note", Group::Other, "", false, menuShown},
        {"load: file list", Group::Other, "2\r", false, showing("GIVE NAME OF FILE NOW")},
        {"load: 999 pairs, first question", Group::Other, "\r", false,
         showing("\"" + testing_support::pasteQuestion(1) + "\"")},
        {"paste: answers to 999 pairs", Group::Paste, testing_support::pastedAnswers(1, PastePairs), false,
         menuShown},
        {"waiting 2 s at the menu", Group::Idle, "", false, {}, 2000ms},
    };
}

// One key or batch of keys to send and the screen that ends it.
struct Move {
    std::size_t step;
    std::string keys;
    std::function<bool(const PtySession&)> done;  // empty: the screen changes
    std::chrono::milliseconds idle{0};
};

std::vector<Move> movesOf(const std::vector<Step>& steps) {
    std::vector<Move> moves;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        if (s.typed) {
            for (char c : s.keys) moves.push_back({i, std::string(1, c), {}});
        } else {
            moves.push_back({i, s.keys, s.done, s.idle});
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
std::optional<Played> play(PtyOptions options, const std::vector<Move>& moves, bool traced,
                           std::string& error) {
    std::optional<bench::StraceLog> log;
    const std::string logPath = options.workingDirectory + "/strace.log";
    if (traced) {
        log.emplace(logPath);
        options.args.insert(options.args.begin(), {"-qq", "-o", logPath, options.program});
        options.program = "strace";
    }
    PtySession t(options);
    Played p;
    bench::TermScreen before = capture(t);
    std::size_t outAt = 0;
    int bellsAt = 0;
    std::uint64_t cpuAt = 0, callsAt = 0, ioAt = 0;
    for (const Move& m : moves) {
        if (!m.keys.empty()) t.send(m.keys);
        bool ok = true;
        if (m.idle.count() > 0) {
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
        c.bound = bench::lowerBound(before, after, bells);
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
        if (moves[i].idle.count() > 0) {
            out.push_back({moves[i].step, "", {}, moves[i].idle});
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

}  // namespace

int main() {
    const testing_support::TempDir folder("mnemovar-bench");
    const std::filesystem::path& work = folder.path();
    {
        std::FILE* f = std::fopen((work / "TALO.DTA").c_str(), "wb");
        const std::string file = testing_support::numberedQuestionFile(PastePairs);
        std::fwrite(file.data(), 1, file.size(), f);
        std::fclose(f);
    }
    const bool haveStrace = std::system("command -v strace >/dev/null 2>&1") == 0;

    const std::vector<Step> steps = session();
    const std::vector<Move> moves = movesOf(steps);
    PtyOptions mnemovar;
    mnemovar.program = MNEMOVAR_PATH;
    mnemovar.workingDirectory = work.string();
    std::string error;
    auto plain = play(mnemovar, moves, false, error);
    auto traced = plain && haveStrace ? play(mnemovar, moves, true, error) : plain;
    if (!plain || !traced) {
        std::fprintf(stderr, "mnemovar_bench: mnemovar: %s\n", error.c_str());
        return 2;
    }
    const std::string framesFile = (work / "frames").string();
    bench::saveFrames(framesFile, plain->frames);
    PtyOptions peer;
    peer.program = CURSES_PEER_PATH;
    peer.args = {framesFile};
    peer.workingDirectory = work.string();
    const std::vector<Move> pMoves = peerMoves(moves, plain->frames);
    auto peerPlain = play(peer, pMoves, false, error);
    auto peerTraced = peerPlain && haveStrace ? play(peer, pMoves, true, error) : peerPlain;
    if (!peerPlain || !peerTraced) {
        std::fprintf(stderr, "mnemovar_bench: ncurses peer: %s\n", error.c_str());
        return 2;
    }

    const std::vector<Cost> ours = perStep(moves, *plain, *traced, steps.size());
    const std::vector<Cost> theirs = perStep(pMoves, *peerPlain, *peerTraced, steps.size());
    std::printf("%-36s %8s %8s %6s %8s %6s %9s %9s\n", "step", "bytes", "bound", "x bnd", "ncurses",
                "x nc", "syscalls", "CPU ms");
    Cost session, sessionPeer, typing, scroll, paste, idle, first = ours[0];
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Cost& c = ours[i];
        const Cost& p = theirs[i];
        std::printf("%-36s %8zu %8zu %6.2f %8zu %6.2f %4llu/%-4llu %4.1f/%-4.1f\n", steps[i].name,
                    c.bytes, c.bound, ratio(static_cast<double>(c.bytes), static_cast<double>(c.bound)),
                    p.bytes, ratio(static_cast<double>(c.bytes), static_cast<double>(p.bytes)),
                    static_cast<unsigned long long>(c.calls), static_cast<unsigned long long>(p.calls),
                    static_cast<double>(c.cpuNs) / 1e6, static_cast<double>(p.cpuNs) / 1e6);
        auto add = [](Cost& to, const Cost& from) {
            to.bytes += from.bytes;
            to.bound += from.bound;
            to.keys += from.keys;
            to.calls += from.calls;
            to.cpuNs += from.cpuNs;
            to.readsWrites += from.readsWrites;
        };
        if (steps[i].group == Group::Session) {
            add(session, c);
            add(sessionPeer, p);
        }
        if (steps[i].typed && steps[i].group == Group::Session) add(typing, c);
        if (steps[i].group == Group::Scroll) add(scroll, c);
        if (steps[i].group == Group::Paste) add(paste, c);
        if (steps[i].group == Group::Idle) add(idle, c);
    }
    std::printf("(syscalls and CPU: mnemovar/ncurses; syscalls counted under strace%s)\n\n",
                haveStrace ? "" : " - strace not found, not measured");

    const double keys = static_cast<double>(typing.keys);
    const std::vector<Goal> goals = {
        {"whole session, times the lower bound", ratio(session.bytes, session.bound), 1.10, "x"},
        {"whole session, times ncurses", ratio(session.bytes, sessionPeer.bytes), 0.75, "x"},
        {"first frame, times its bound", ratio(first.bytes, first.bound), 1.2, "x"},
        {"one-row scroll, times its bound", ratio(scroll.bytes, scroll.bound), 2.0, "x"},
        {"pasted 999-pair drill: output", static_cast<double>(paste.bytes) / 1000.0, 100, "KB"},
        {"pasted 999-pair drill: CPU", static_cast<double>(paste.cpuNs) / 1e6, 50, "ms"},
        {"system calls per typed key (strace)", ratio(static_cast<double>(typing.calls), keys), 2, "",
         haveStrace},
        {"  of them reads and writes (/proc io)", ratio(static_cast<double>(typing.readsWrites), keys), 2, ""},
        {"bytes per echoed key", ratio(static_cast<double>(typing.bytes), keys), 1, ""},
        {"CPU while waiting 2 s", static_cast<double>(idle.cpuNs) / 1e6, 0, "ms"},
    };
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
