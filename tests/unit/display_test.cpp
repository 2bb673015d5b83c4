/*
 * Checks which terminal names count as able to place the cursor, looked up with a temporary
 * terminfo directory in force, and when output falls back to plain lines.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include "support/file_helpers.h"
#include "support/scoped_env.h"
#include "support/terminfo_entry.h"
#include "term/display.h"

using testing_support::ScopedEnv;
using testing_support::TempDir;

TEST(Display, OnlyTerminalsWithCursorAddressingGetTheScreen) {
    TempDir dir;
    testing_support::writePlainTerminfo(dir.path());
    ScopedEnv terminfo("TERMINFO", dir.path().string());
    struct Case {
        const char* term;
        bool places;
    } cases[] = {
        {nullptr, true}, {"", true}, {"dumb", false}, {testing_support::PlainTerminal, false},
        {testing_support::GenericTerminal, false},  // in the database, too little known to draw on
        {"xterm-256color", true}, {"vt100", true},
        {"no-such-terminal", true},  // not in the database: the controls are sent anyway
    };
    // A null name cannot be streamed as a C string, so the failure message puts a word in its
    // place.
    for (const Case& c : cases) EXPECT_EQ(plat::placesCursor(c.term), c.places) << (c.term ? c.term : "(none)");
}

TEST(Display, LinesWhenAskedOrWhenTheOutputIsNoTerminal) {
    const auto terminal = plat::vt::Terminal::describe("xterm-256color");
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // A pipe's write end is no terminal, so lines are expected even with the second argument
    // false.
    EXPECT_TRUE(plat::showsLines(ends[1], false, terminal));
    EXPECT_TRUE(plat::showsLines(ends[1], true, terminal));
    close(ends[0]);
    close(ends[1]);
}
