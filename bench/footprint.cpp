/*
 * Runs programs in pseudo-terminal sessions and turns what it sees into three results: CPU per
 * typed key, time to the first screen, and the time and peak memory of a large load. Each public
 * function first prepares its input under `work`, then collects one figure per program and round
 * and reduces the times to medians. The input has to come first, because the programs compared are
 * given the files recorded or written there. One failed run ends the whole measurement with an
 * empty optional, so no median rests on fewer rounds than asked for.
 */
#include "footprint.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <thread>

#include "proc_stats.h"
#include "session_player.h"
#include "support/played_session.h"
#include "support/terminals.h"

using namespace std::chrono_literals;
using testing_support::PtyOptions;
using testing_support::PtySession;

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0, Clock::time_point t1) {
    return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

// CPU per key over the typed moves of a play.
double perKey(const std::vector<Move>& moves, const std::vector<Step>& steps, const Played& p) {
    // `p.perMove` is read with the same index as `moves`, so `p` must come from playing exactly
    // these moves. Whether a move counts is decided by the step it belongs to, which lets the
    // peer's moves share the same `steps`.
    double ns = 0, keys = 0;
    for (std::size_t i = 0; i < moves.size(); ++i) {
        if (!steps[moves[i].step].typed) continue;
        ns += static_cast<double>(p.perMove[i].cpuNs);
        keys += 1;
    }
    return ratio(ns, keys);
}

// Milliseconds from starting the program to `shown`.
std::optional<double> timeToScreen(PtyOptions options, const std::function<bool(const PtySession&)>& shown) {
    // The clock is read before the session is constructed, so launching the program is part of the
    // time.
    const Clock::time_point t0 = Clock::now();
    PtySession t(std::move(options));
    if (!t.waitFor([&] { return shown(t); }, 10s)) return std::nullopt;
    return msSince(t0, Clock::now());
}

}  // namespace

// Takes its own copy because it sorts. {4, 1, 3, 2} becomes 1, 2, 3, 4 and gives (2 + 3) / 2 =
// 2.5; an empty list gives 0, which is also what zero rounds report.
double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::optional<KeyCpu> cpuPerKey(const std::string& term, const std::filesystem::path& work, int rounds,
                                std::string& error) {
    const plat::vt::Terminal& terminal = testing_support::terminalNamed(term);
    const std::vector<Step> steps = upToTyping();
    const std::vector<Move> moves = movesOf(steps);
    const std::string framesFile = (work / ("key-frames-" + term)).string();
    // A first play, not counted, records the screens the peer draws.
    auto recorded = play(terminal, mnemovarIn(work, term), moves, false, error);
    if (!recorded) return std::nullopt;
    saveFrames(framesFile, recorded->frames);
    const std::vector<Move> peer = peerMoves(moves, recorded->frames);
    std::vector<double> ours, theirs;
    for (int round = 0; round < rounds; ++round) {
        // Interleaved, each first in every other round.
        for (int which = 0; which < 2; ++which) {
            // Round 0 gives true then false, so mnemovar plays first; round 1 gives false then
            // true, so the peer does.
            const bool mnemovar = (which == 0) == (round % 2 == 0);
            auto p = mnemovar ? play(terminal, mnemovarIn(work, term), moves, false, error)
                              : play(terminal, peerIn(work, term, framesFile), peer, false, error);
            if (!p) return std::nullopt;
            (mnemovar ? ours : theirs).push_back(perKey(mnemovar ? moves : peer, steps, *p));
        }
    }
    return KeyCpu{median(ours), median(theirs)};
}

std::optional<StartUp> startUp(const std::string& term, const std::filesystem::path& work, int rounds,
                               std::string& error) {
    const plat::vt::Terminal& terminal = testing_support::terminalNamed(term);
    const auto titleShown = testing_support::fixedSession().front().done;
    // mnemovar's first screen and its bytes, for the two others to show.
    Frame title;
    const std::string bytesFile = (work / ("title-bytes-" + term)).string();
    {
        // The recording session lives only in this block and is gone before the timed rounds
        // start.
        PtyOptions o = mnemovarIn(work, term);
        showAsEntry(terminal, o);
        PtySession t(o);
        if (!t.waitFor([&] { return titleShown(t); }, 10s)) {
            error = "no title under " + term + ":\n" + t.screenText();
            return std::nullopt;
        }
        // The title can be recognised before its last bytes arrive; this wait lets them into both
        // the captured screen and the saved bytes.
        t.pump(200ms);
        title.screen = capture(t);
        // The temporary stream closes at the end of this statement, so the file is complete before
        // a bare writer opens it. That program does a single read of at most 65,536 bytes.
        std::ofstream(bytesFile, std::ios::binary) << t.output();
    }
    const std::string framesFile = (work / ("title-frame-" + term)).string();
    saveFrames(framesFile, {title});
    auto looksLikeTitle = [&](const PtySession& t) { return capture(t).looksLike(title.screen); };
    std::vector<double> ours, curses, bare;
    for (int round = 0; round < rounds; ++round) {
        // The bare writer starts from mnemovar's own options and has only its program and
        // arguments replaced.
        PtyOptions m = mnemovarIn(work, term), c = peerIn(work, term, framesFile), b = mnemovarIn(work, term);
        b.program = BARE_WRITER_PATH;
        b.args = {bytesFile};
        for (PtyOptions* o : {&m, &c, &b}) showAsEntry(terminal, *o);
        const auto tm = timeToScreen(m, titleShown);
        const auto tc = timeToScreen(c, looksLikeTitle);
        const auto tb = timeToScreen(b, looksLikeTitle);
        // All three have run by now; the message names the first one, in this order, that showed
        // nothing.
        if (!tm || !tc || !tb) {
            error = std::string("start-up under ") + term + ": no first screen from " +
                    (!tm ? "mnemovar" : !tc ? "the ncurses peer" : "the bare writer");
            return std::nullopt;
        }
        ours.push_back(*tm), curses.push_back(*tc), bare.push_back(*tb);
    }
    return StartUp{median(ours), median(curses), median(bare)};
}

namespace {

// Runs the read-and-split on `file`: the time and peak memory it reports.
std::optional<std::pair<double, std::uint64_t>> readSplit(const std::filesystem::path& file) {
    const std::string command = std::string(READ_SPLIT_PATH) + " '" + file.string() + "'";
    std::FILE* out = popen(command.c_str(), "r");
    if (out == nullptr) return std::nullopt;
    long lines = 0, kb = 0;
    double ms = 0;
    const int got = std::fscanf(out, "%ld %lf %ld", &lines, &ms, &kb);
    // `pclose` stands first so that the pipe is closed whatever was parsed. The 999 pairs must
    // come back as 1998 lines, or the figures are rejected.
    if (pclose(out) != 0 || got != 3 || lines != 2 * 999) return std::nullopt;
    return std::pair{ms, static_cast<std::uint64_t>(kb)};
}

// mnemovar loads `TALO.DTA` of `work`: from Enter at the file name until it
// waits for a key again (no CPU used for a while), and its peak memory then.
std::optional<std::pair<double, std::uint64_t>> mnemovarLoad(const std::string& term,
                                                             const std::filesystem::path& work,
                                                             std::string& error) {
    PtySession t(mnemovarIn(work, term));
    auto step = [&](const std::string& keys, const std::function<bool(const PtySession&)>& done) {
        t.send(keys);
        return t.waitFor([&] { return done(t); }, 10s);
    };
    // The chain runs left to right and stops at the first screen that fails to appear: title, then
    // a space for the menu, then 2 and Enter for the file name prompt.
    if (!t.waitFor([&] { return testing_support::fixedSession().front().done(t); }, 10s) ||
        !step(" ", testing_support::menuWaiting) ||
        !step("2\r", [](const PtySession& s) { return testing_support::showsText(s, "GIVE NAME OF FILE NOW"); })) {
        error = "no file name asked:\n" + t.screenText();
        return std::nullopt;
    }
    t.pump(100ms);
    // Taken before Enter is sent, so that the loop can tell whether the program has answered at
    // all.
    const std::size_t outAt = t.output().size();
    const Clock::time_point t0 = Clock::now();
    t.send("\r");
    std::uint64_t cpu = cpuNanoseconds(t.pid());
    Clock::time_point lastBusy = Clock::now();
    // Ends only when the CPU count has stood still for 300 ms and something new was output; a
    // quiet spell before any output does not pass for the end.
    while (Clock::now() - lastBusy < 300ms || t.output().size() == outAt) {
        t.pump(2ms);
        const std::uint64_t now = cpuNanoseconds(t.pid());
        if (now != cpu) cpu = now, lastBusy = Clock::now();
        if (Clock::now() - t0 > 60s) {
            error = "the load did not end:\n" + t.screenText();
            return std::nullopt;
        }
    }
    // Measured to the last rise in CPU, not to now: if that came at 850 ms, the loop ends near
    // 1150 ms but 850 is returned. The peak is read while the session is still open.
    return std::pair{msSince(t0, lastBusy), peakKilobytes(t.pid())};
}

}  // namespace

std::optional<LargestFile> largestFile(const std::string& term, const std::filesystem::path& work, int rounds,
                                       std::string& error) {
    const std::filesystem::path big = work / "largest";
    std::filesystem::create_directories(big);
    const std::filesystem::path file = big / "TALO.DTA";
    {
        // The block closes the stream, so all is written before the size is taken: 1998 lines of
        // 32,767 characters and two line-end bytes, 65,472,462 bytes.
        std::ofstream out(file, std::ios::binary);
        for (int k = 1; k <= 999; ++k) {
            const std::string line(32767, static_cast<char>('a' + k % 26));
            out << line << "\r\n" << line << "\r\n";
        }
    }
    LargestFile r;
    r.fileBytes = std::filesystem::file_size(file);
    std::vector<double> ours, floors;
    for (int round = 0; round < rounds; ++round) {
        const auto m = mnemovarLoad(term, big, error);
        const auto f = readSplit(file);
        if (!m || !f) {
            // A failed load has already set its own message; only the read-and-split needs one
            // here.
            if (!f) error = "the read-and-split failed";
            return std::nullopt;
        }
        ours.push_back(m->first), floors.push_back(f->first);
        // Memory keeps the highest peak of all rounds, unlike the times, which become medians.
        r.mnemovarKb = std::max(r.mnemovarKb, m->second);
        r.floorKb = std::max(r.floorKb, f->second);
    }
    std::filesystem::remove(file);
    r.mnemovarMs = median(ours);
    r.floorMs = median(floors);
    return r;
}

}  // namespace bench
