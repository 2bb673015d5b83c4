// The terminal benchmark: starts the real mnemovar in a pseudo-terminal,
// plays the fixed session (title, menu, a rejected choice, both documentation
// pages, entry of a pair, a drill with a miss and a hit) and the sessions
// beyond it (a one-row scroll, a file list that scrolls, a paste of answers
// through a 999-pair drill, a drill with retries and final misses, a quit
// declined, a reply typed to the last column, a resize), and measures every
// step: bytes sent against a computed lower bound in the controls of the
// terminal's entry, system calls (strace) and CPU time. An ncurses program
// then draws the same screens, recorded as the terminal showed them, under
// the same TERM, and is measured the same way in the same run. Every terminal
// tried is played, and a TERM without an entry; the one named as the
// argument (xterm's unless named) step by step with system calls and CPU.
// Then CPU per typed key, start-up, memory and the largest file, beside
// ncurses or a C floor; the goals; and the per-step table in markdown.
// With --footprint first, only the start-up and the memory at a drill prompt.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "footprint.h"
#include "session_player.h"
#include "support/file_helpers.h"
#include "support/terminals.h"

namespace {

using bench::Cost;
using bench::Group;
using bench::ratio;
using bench::Run;

// A TERM that no machine has an entry for: the plain set.
constexpr const char* NoEntry = "mnemovar-no-such-terminal";
constexpr int Rounds = 20;     // CPU per key and start-up
constexpr int FileRounds = 3;  // the largest file

struct Goal {
    std::string what;
    double value, limit;
    const char* unit;
    bool measured = true;
    std::string where = {};  // where it is missed, or the worst
    bool strictlyBelow = false;
};

double times(const Cost& c) {
    if (c.bound == 0) return c.bytes == 0 ? 0 : INFINITY;
    return static_cast<double>(c.bytes) / static_cast<double>(c.bound);
}

// Per session of a run: the sums of both programs.
struct SessionCost {
    std::string name;
    Cost ours, theirs;
};

std::vector<SessionCost> bySession(const Run& r) {
    std::vector<SessionCost> out;
    for (std::size_t i = 0; i < r.steps.size(); ++i) {
        if (r.steps[i].group == Group::Idle) continue;
        const std::string& name = r.steps[i].session;
        auto it = std::find_if(out.begin(), out.end(), [&](const SessionCost& s) { return s.name == name; });
        if (it == out.end()) it = out.insert(out.end(), SessionCost{name, {}, {}});
        bench::addCost(it->ours, r.ours[i]);
        if (r.peer) bench::addCost(it->theirs, r.theirs[i]);
    }
    return out;
}

std::string cell(const Cost& c) {
    char text[64];
    std::snprintf(text, sizeof text, "%zu/%zu %.2f", c.bytes, c.bound, times(c));
    return text;
}

// The steps of the terminal shown one by one, in markdown.
void printStepTable(const Run& detailed, const std::string& main, bool haveStrace) {
    const std::vector<bench::Step>& steps = detailed.steps;
    std::printf("TERM=%s (system calls, CPU and peak memory as mnemovar/ncurses; system calls counted under strace%s):\n\n"
                "| step | bytes | lower bound | x bound | ncurses | x ncurses | system calls | CPU ms | peak KB |\n"
                "|---|---|---|---|---|---|---|---|---|\n",
                main.c_str(), haveStrace ? "" : ", strace not found: not measured");
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Cost& c = detailed.ours[i];
        const Cost& p = detailed.theirs[i];
        std::printf("| %s | %zu | %zu | %.2f | %zu | %.2f | %llu/%llu | %.1f/%.1f | %llu/%llu |\n", steps[i].name.c_str(),
                    c.bytes, c.bound, times(c), p.bytes, ratio(static_cast<double>(c.bytes), static_cast<double>(p.bytes)),
                    static_cast<unsigned long long>(c.calls), static_cast<unsigned long long>(p.calls),
                    static_cast<double>(c.cpuNs) / 1e6, static_cast<double>(p.cpuNs) / 1e6,
                    static_cast<unsigned long long>(c.peakKb), static_cast<unsigned long long>(p.peakKb));
    }
    std::printf("\n");
}

// Every step on every terminal, in markdown: bytes/bound and the ratio.
void printMarkdown(const std::vector<std::pair<std::string, Run>>& runs) {
    std::printf("Every step, bytes/lower bound and x bound, on every terminal (markdown):\n\n| step |");
    for (const auto& [term, r] : runs) std::printf(" `%s` |", term.c_str());
    std::printf("\n|---|");
    for (std::size_t i = 0; i < runs.size(); ++i) std::printf("---|");
    std::printf("\n");
    const std::vector<bench::Step>& steps = runs.front().second.steps;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        std::printf("| %s |", steps[i].name.c_str());
        for (const auto& [term, r] : runs) std::printf(" %s |", cell(r.ours[i]).c_str());
        std::printf("\n");
    }
    std::printf("\nEvery session, x bound / x ncurses (markdown):\n\n| session |");
    for (const auto& [term, r] : runs) std::printf(" `%s` |", term.c_str());
    std::printf("\n|---|");
    for (std::size_t i = 0; i < runs.size(); ++i) std::printf("---|");
    std::printf("\n");
    const std::vector<SessionCost> names = bySession(runs.front().second);
    for (std::size_t s = 0; s < names.size(); ++s) {
        std::printf("| %s |", names[s].name.c_str());
        for (const auto& [term, r] : runs) {
            const SessionCost c = bySession(r)[s];
            if (r.peer)
                std::printf(" %.3f / %.2f |", times(c.ours),
                            ratio(static_cast<double>(c.ours.bytes), static_cast<double>(c.theirs.bytes)));
            else
                std::printf(" %.3f / - |", times(c.ours));
        }
        std::printf("\n");
    }
    std::printf("\n");
}

// The goals' table; whether all are met.
bool printGoals(const std::vector<Goal>& goals) {
    bool met = true;
    std::printf("| goal | measured | at most | |\n|---|---|---|---|\n");
    for (const Goal& g : goals) {
        if (!g.measured) {
            std::printf("| %s | not measured | | |\n", g.what.c_str());
            met = false;
            continue;
        }
        const bool ok = g.strictlyBelow ? g.value < g.limit : g.value <= g.limit + 1e-9;
        met = met && ok;
        char limit[32] = "-";
        if (std::isfinite(g.limit)) std::snprintf(limit, sizeof limit, "%.2f%s", g.limit, g.unit);
        std::printf("| %s | %.2f%s | %s | %s%s%s |\n", g.what.c_str(), g.value, g.unit, limit,
                    ok ? "met" : "MISSED", g.where.empty() ? "" : ": ", g.where.c_str());
    }
    return met;
}

// Peak memory at the drill's first question: mnemovar's and the peer's.
std::pair<double, double> promptKb(const Run& detailed) {
    std::size_t prompt = 0;
    while (detailed.steps[prompt].name != "drill: first question") ++prompt;
    return {static_cast<double>(detailed.ours[prompt].peakKb), static_cast<double>(detailed.theirs[prompt].peakKb)};
}

void printFootprint(const bench::StartUp& start, std::pair<double, double> kb) {
    std::printf("  start-up to the first screen: mnemovar %.2f ms, ncurses %.2f ms, bare writer %.2f ms\n",
                start.mnemovar, start.curses, start.bare);
    std::printf("  peak memory at the drill's first question: mnemovar %.0f KB, ncurses %.0f KB\n", kb.first,
                kb.second);
}

void addFootprintGoals(std::vector<Goal>& goals, const bench::StartUp& start, std::pair<double, double> kb) {
    goals.push_back({"start-up, times ncurses", ratio(start.mnemovar, start.curses), 1.0, "x"});
    goals.push_back({"start-up, times the bare writer (no goal)", ratio(start.mnemovar, start.bare), INFINITY, "x"});
    goals.push_back({"peak memory at a drill prompt, times ncurses", ratio(kb.first, kb.second), 1.3, "x"});
}

}  // namespace

int main(int argc, char** argv) {
    const testing_support::TempDir folder("mnemovar-bench");
    const std::filesystem::path& work = folder.path();
    bench::fillFolder(work);
    const bool haveStrace = std::system("command -v strace >/dev/null 2>&1") == 0;
    std::string error;
    auto fail = [&error] {
        std::fprintf(stderr, "mnemovar_bench: %s\n", error.c_str());
        return 2;
    };

    // The terminal whose steps are shown one by one: xterm's unless named.
    const bool footprintOnly = argc > 1 && std::string(argv[1]) == "--footprint";
    const int termArg = footprintOnly ? 2 : 1;
    const std::string main = argc > termArg ? argv[termArg] : "xterm-256color";
    if (footprintOnly) {
        const std::optional<Run> played = bench::runOn(main, work, true, false, true, error);
        if (!played) return fail();
        const auto start = bench::startUp(main, work, Rounds, error);
        if (!start) return fail();
        std::printf("TERM=%s, medians of %d interleaved rounds:\n", main.c_str(), Rounds);
        printFootprint(*start, promptKb(*played));
        std::printf("\n");
        std::vector<Goal> goals;
        addFootprintGoals(goals, *start, promptKb(*played));
        return printGoals(goals) ? 0 : 1;
    }
    const std::optional<Run> detailed = bench::runOn(main, work, true, haveStrace, true, error);
    if (!detailed) return fail();
    printStepTable(*detailed, main, haveStrace);

    Cost session, typing, scroll, paste, idle, first = detailed->ours[0];
    for (std::size_t i = 0; i < detailed->steps.size(); ++i) {
        const bench::Step& s = detailed->steps[i];
        const Cost& c = detailed->ours[i];
        if (s.group == Group::Session) bench::addCost(session, c);
        if (s.typed && s.group == Group::Session) bench::addCost(typing, c);
        if (s.group == Group::Scroll) bench::addCost(scroll, c);
        if (s.group == Group::Paste) bench::addCost(paste, c);
        if (s.group == Group::Idle) bench::addCost(idle, c);
    }
    const double keys = static_cast<double>(typing.keys);
    std::vector<Goal> goals = {
        {"first frame, times its bound", times(first), 1.2, "x"},
        {"one-row scroll, times its bound", times(scroll), 2.0, "x"},
        {"pasted 999-pair drill: output", static_cast<double>(paste.bytes) / 1000.0, 100, "KB"},
        {"pasted 999-pair drill: CPU", static_cast<double>(paste.cpuNs) / 1e6, 50, "ms"},
        // A wait for keys and notices (poll), the read, the echo's write.
        {"system calls per typed key (strace)", ratio(static_cast<double>(typing.calls), keys), 3, "",
         haveStrace},
        {"  of them reads and writes (/proc io)", ratio(static_cast<double>(typing.readsWrites), keys), 2, ""},
        {"bytes per echoed key", ratio(static_cast<double>(typing.bytes), keys), 1, ""},
        {"CPU while waiting 2 s", static_cast<double>(idle.cpuNs) / 1e6, 0, "ms"},
    };

    // Every terminal tried, and one without an entry (no ncurses there).
    std::vector<std::pair<std::string, Run>> runs;
    std::vector<std::string> terms(testing_support::TriedTerminals.begin(), testing_support::TriedTerminals.end());
    terms.push_back(NoEntry);
    for (const std::string& term : terms) {
        const bool peer = term != NoEntry;
        std::optional<Run> r = bench::runOn(term, work, false, false, peer, error);
        if (!r) return fail();
        runs.emplace_back(term, std::move(*r));
    }
    printMarkdown(runs);

    // The goals of every step and session, on the eight terminals.
    Goal step{"every step, times its bound (worst)", 0, 1.3, "x"};
    Goal sess{"every session, times its bound (worst)", 0, 1.08, "x"};
    Goal below{"every session, times ncurses (worst), below", 0, 1.0, "x"};
    below.strictlyBelow = true;
    std::map<std::string, int> overStep, overSession, overNcurses;
    for (const auto& [term, r] : runs) {
        if (!r.peer) continue;
        for (std::size_t i = 0; i < r.steps.size(); ++i) {
            const double x = times(r.ours[i]);
            if (x > step.value) step.value = x, step.where = r.steps[i].name + " on " + term;
            if (x > step.limit) ++overStep[term];
        }
        for (const SessionCost& s : bySession(r)) {
            const double xb = times(s.ours);
            const double xn = ratio(static_cast<double>(s.ours.bytes), static_cast<double>(s.theirs.bytes));
            if (xb > sess.value) sess.value = xb, sess.where = s.name + " on " + term;
            if (xn > below.value) below.value = xn, below.where = s.name + " on " + term;
            if (xb > sess.limit) ++overSession[term];
            if (xn >= below.limit) ++overNcurses[term];
        }
    }
    goals.push_back(step);
    goals.push_back(sess);
    goals.push_back(below);

    // CPU per key, start-up, memory, the largest file.
    const auto cpu = bench::cpuPerKey(main, work, Rounds, error);
    if (!cpu) return fail();
    const auto start = bench::startUp(main, work, Rounds, error);
    if (!start) return fail();
    const std::pair<double, double> kb = promptKb(*detailed);
    const auto largest = bench::largestFile(main, work, FileRounds, error);
    if (!largest) return fail();
    std::printf("TERM=%s, medians of %d interleaved rounds:\n", main.c_str(), Rounds);
    std::printf("  CPU per typed key: mnemovar %.1f us, ncurses %.1f us\n", cpu->mnemovar / 1e3, cpu->curses / 1e3);
    printFootprint(*start, kb);
    std::printf("  largest file (%.1f MB), median of %d: mnemovar %.1f ms and %.1f MB peak; read-and-split %.1f ms and "
                "%.1f MB peak\n\n",
                static_cast<double>(largest->fileBytes) / 1e6, FileRounds, largest->mnemovarMs,
                static_cast<double>(largest->mnemovarKb) / 1e3, largest->floorMs,
                static_cast<double>(largest->floorKb) / 1e3);
    goals.push_back({"CPU per typed key, times ncurses", ratio(cpu->mnemovar, cpu->curses), 0.8, "x"});
    addFootprintGoals(goals, *start, kb);
    goals.push_back({"largest file: load time, times read-and-split", ratio(largest->mnemovarMs, largest->floorMs),
                     2.0, "x"});
    goals.push_back({"largest file: peak memory, times the file",
                     ratio(static_cast<double>(largest->mnemovarKb) * 1024.0, static_cast<double>(largest->fileBytes)),
                     1.2, "x"});

    const bool met = printGoals(goals);
    std::printf("\nSummary, on the eight terminals:\n");
    for (const auto& [term, r] : runs) {
        if (!r.peer) continue;
        std::printf("  %-22s steps over %.2fx their bound: %d; sessions over %.2fx: %d; sessions not below ncurses: %d\n",
                    term.c_str(), step.limit, overStep[term], sess.limit, overSession[term], overNcurses[term]);
    }
    return met ? 0 : 1;
}
