// Where the cursor stands at each wait for a key, on a terminal that cannot
// hide it: the screens of whole operations drawn through the renderer, the
// cursor read back from the emulator at every key read.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "drill/operations.h"
#include "support/program_fixture.h"
#include "support/screen_emulator.h"
#include "support/terminals.h"
#include "term/renderer.h"

using testing_support::ProgramHarness;
using testing_support::ScreenEmulator;

namespace {

// Each play queues pairs and keys, then runs the program on them; the events the harness records
// are what the test redraws for each terminal.
struct Session {
    const char* what;
    std::function<void(ProgramHarness&)> play;
};

const Session sessions[] = {
    {"documentation pages, the quit question and its reject note",
     [](ProgramHarness& h) {
         h.setPairs({{"Capital of France?", "Paris"}});
         h.con.type(" ");
         h.con.typeLine("6");
         h.con.type("ab");
         h.con.typeLine("q");
         h.con.type("n");
         h.con.typeLine("9");
         h.run([&] {
             drill::titleScreen(h.runtime);
             drill::mainMenu(h.runtime, *h.store);
         });
     }},
    {"a drill with misses to its score screen",
     [](ProgramHarness& h) {
         h.setPairs({{"Capital of France?", "Paris"}, {"Capital of Italy?", "Rome"}});
         h.con.type(" ");
         // No continue keys are typed between the replies, so the prompt after a miss takes the
         // first letter of the next one: "Nice" is tried as "ice" and "Rome" as "ome", which makes
         // both questions end in misses.
         for (const char* reply : {"Lyon", "Nice", "Metz", "Rome", "x", "x"}) h.con.typeLine(reply);
         h.con.type("  ");
         h.run([&] {
             drill::titleScreen(h.runtime);
             drill::runDrill(h.runtime, *h.store);
         });
     }},
};

}  // namespace

TEST(CursorAtWaits, StandsWhereTheModelPutsItOnTerminalsThatCannotHideIt) {
    const plat::vt::Terminal plain = plat::vt::Terminal::plain();
    const plat::vt::Terminal* terminals[] = {&testing_support::terminalNamed("vt100"), &plain,
                                             &testing_support::terminalNamed("xterm-256color")};
    for (const plat::vt::Terminal* t : terminals) {
        const bool canHide = !t->fixed().civis.empty();
        for (const Session& session : sessions) {
            SCOPED_TRACE((t->name().empty() ? std::string("plain set") : t->name()) + ": " + session.what);
            ProgramHarness h;
            session.play(h);
            plat::Renderer r;
            r.setTerminal(*t);
            ScreenEmulator e({.terminal = t});
            int reads = 0;
            for (const auto& event : h.con.events()) {
                std::string out;
                // Every event is drawn, not just the key reads, so the renderer and the emulator
                // go through the same succession of screens as the run did.
                r.render(event.screen, out);
                e.feed(out);
                if (event.kind != ProgramHarness::Kind::KeyRead) continue;
                ++reads;
                const plat::TextScreen& s = event.screen;
                // Where the terminal can hide the cursor, its place matters only while the model
                // shows it; elsewhere every read is checked.
                if (canHide && !s.cursorVisible()) continue;
                // A cell of a 40-column screen covers two terminal columns: model column 21 is
                // then expected at (21 - 1) * 2 + 1 = 41.
                const int cellCols = 80 / s.width();
                EXPECT_EQ(e.cursor().row + 1, s.cursorRow()) << "read " << reads << "\n" << s.rowText(s.cursorRow());
                EXPECT_EQ(e.cursor().col + 1, (s.cursorCol() - 1) * cellCols + 1)
                    << "read " << reads << "\n" << s.rowText(s.cursorRow());
            }
            // Keeps the test from passing on a session that stopped early and compared next to
            // nothing.
            EXPECT_GE(reads, 6);
        }
    }
}
