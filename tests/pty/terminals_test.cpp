// mnemovar on each terminal tried, by its terminfo entry (and under a TERM
// without one, in the plain set): the benchmark's
// session, a file list that scrolls and a drill with misses, played at once
// under that TERM and under xterm-256color. Every control sent is one the
// entry has, and a terminal that acts on the entry's controls alone (libvterm
// behind a filter that drops every other control, erasing in its own white
// background where the entry has no bce) shows at every step what xterm
// shows, in the colours the entry has.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "support/ci.h"
#include "support/drill_paste.h"
#include "support/dos_colours.h"
#include "support/files.h"
#include "support/mnemovar_session.h"
#include "support/played_session.h"
#include "support/screen_emulator.h"
#include "support/terminal_controls.h"
#include "support/terminals.h"

using namespace testing_support;

namespace {

constexpr int QuestionFiles = 150;  // more names than the screen has rows for
constexpr auto StepLimit = std::chrono::seconds(20);

std::vector<SessionStep> script() {
    std::vector<SessionStep> steps = fixedSession();
    for (SessionStep& s : rowScroll()) steps.push_back(std::move(s));
    for (SessionStep& s : loadListing(pasteQuestion(1))) steps.push_back(std::move(s));
    for (SessionStep& s : drillWithMisses(1, pasteAnswer(2))) steps.push_back(std::move(s));
    return steps;
}

// The first way the filtered terminal differs from xterm's screen, in what the
// entry can show; empty when it shows the same.
std::string difference(const ScreenEmulator& e, const PtySession& xterm, const plat::vt::Terminal& t) {
    for (int r = 1; r <= 25; ++r) {
        for (int c = 1; c <= 80; ++c) {
            const std::string at = " at row " + std::to_string(r) + " col " + std::to_string(c);
            // Where writing the last cell would scroll, it is left as it is.
            if (r == 25 && c == 80 && t.wrapsAlways() && !t.wrapWaits()) continue;
            if (e.ch(r, c) != xterm.charAt(r, c)) return "glyph" + at;
            if (t.colours() == 0) continue;
            if (!e.bgIsBlack(r, c)) return "background" + at;
            const int fg = xterm.fgAt(r, c);
            if (xterm.charAt(r, c) != U' ' && fg >= 0 && e.dosFg(r, c) != dosColourOf(fg)) return "colour" + at;
        }
    }
    const bool canHide = !t.fixed().civis.empty();
    if (canHide && e.cursorVisible() != xterm.cursorVisible()) return "cursor visibility";
    if (xterm.cursorVisible() && (e.cursor().row + 1 != xterm.cursorRow() || e.cursor().col + 1 != xterm.cursorCol()))
        return "cursor place";
    return {};
}

// A TERM the machine has no entry for: the plain set.
constexpr std::string_view NoEntry = "mnemovar-test-no-such-terminal";

std::vector<std::string_view> played() {
    std::vector<std::string_view> terms(TriedTerminals.begin(), TriedTerminals.end());
    terms.push_back(NoEntry);
    return terms;
}

class TerminalsTest : public ::testing::TestWithParam<std::string_view> {};

}  // namespace

TEST_P(TerminalsTest, OnlyTheEntrysControlsAndTheSameScreensAsXterm) {
    const std::string term(GetParam());
    const plat::vt::Terminal& entry = terminalNamed(term);
    if (GetParam() == NoEntry) {
        ASSERT_FALSE(entry.fromEntry());
    }
    if (GetParam() != NoEntry && !entry.fromEntry())
        SKIP_UNLESS_CI("no terminfo entry for " + term + " (scripts/deps.sh installs ncurses-term)");
    TempDir dir;
    writeFile(dir.path() / "TALO.DTA", numberedQuestionFile(5));
    for (int i = 1; i <= QuestionFiles; ++i) writeFile(dir.path() / ("FILE" + std::to_string(i) + ".DTA"), "Q\r\nA\r\n");
    PtyOptions ours, reference;
    ours.program = reference.program = mnemovarPath();
    ours.workingDirectory = reference.workingDirectory = dir.path().string();
    ours.setEnv = {{"TERM", term}, {"PATH", "/usr/bin:/bin"}};
    reference.setEnv = {{"TERM", "xterm-256color"}, {"PATH", "/usr/bin:/bin"}};
    PtySession t(ours), x(reference);
    ControlFilter filter(entry);
    ScreenEmulator shown({.whiteBackground = true, .terminal = &entry});
    std::size_t fed = 0;
    auto feed = [&] {
        shown.feed(filter.pass(std::string_view(t.output()).substr(fed)));
        fed = t.output().size();
    };
    for (const SessionStep& step : script()) {
        SCOPED_TRACE(term + ": " + step.name);
        for (PtySession* p : {&t, &x}) {
            if (step.typed) {
                for (char c : step.keys) p->send(std::string(1, c));
            } else if (!step.keys.empty()) {
                p->send(step.keys);
            }
        }
        if (step.done) {
            ASSERT_TRUE(x.waitFor([&] { return step.done(x); }, StepLimit)) << x.screenText();
            ASSERT_TRUE(t.waitFor([&] { return step.done(t); }, StepLimit)) << t.screenText();
        }
        std::string diff;
        const bool same = t.waitFor(
            [&] {
                x.pump();
                feed();
                diff = difference(shown, x, entry);
                return diff.empty();
            },
            StepLimit);
        std::string dropped;
        for (const std::string& c : filter.dropped()) dropped += " " + printable(c);
        ASSERT_TRUE(same) << diff << "\nxterm shows:\n" << x.screenText() << "\ncontrols dropped:" << dropped;
    }
    const std::vector<std::string> foreign = foreignControls(entry, t.output());
    std::string listed;
    for (const std::string& c : foreign) listed += " " + printable(c);
    EXPECT_TRUE(foreign.empty()) << "controls " << term << " lacks:" << listed;
}

INSTANTIATE_TEST_SUITE_P(Tried, TerminalsTest, ::testing::ValuesIn(played()),
                         [](const auto& info) {
                             std::string name(info.param);
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });
