// mnemovar under crafted terminfo entries, compiled with tic: xterm's entry
// with one control replaced by a string that takes a string argument, where
// the program passes numbers. Such a control is absent: the program runs the
// fixed session (both documentation pages, the second scrolling) and
// quits, sending only the entry's other controls; without cursor addressing,
// in lines.
#include <gtest/gtest.h>

#include <string>

#include "support/mnemovar_session.h"
#include "support/played_session.h"
#include "support/scoped_env.h"
#include "support/terminal_controls.h"
#include "support/terminfo_entry.h"

using namespace testing_support;

TEST(TerminfoEntries, AControlThatTakesAStringArgumentIsLeftOut) {
    struct Case {
        const char* cap;
        const char* value;  // in terminfo source notation
        bool lines = false;  // no cursor addressing left: the program in lines
    } cases[] = {
        {"cup", "\\E[%p1%s;%p2%sH", true},
        {"hpa", "\\E[%p1%sG"},
        {"vpa", "\\E[%p1%sd"},
        {"setaf", "\\E[3%p1%sm"},
        {"setab", "\\E[4%p1%sm"},
        {"csr", "\\E[%p1%s;%p2%sr"},
        {"indn", "\\E[%p1%sS"},
        {"ech", "\\E[%p1%sX"},
        {"cuf", "\\E[%p1%sC"},
        {"dl", "\\E[%p1%sM"},
        {"il", "\\E[%p1%sL"},
        {"cub", "\\E[%p1%lD"},
    };
    TempDir terminfo;
    std::string source;
    for (const Case& c : cases)
        source += std::string("crafted-") + c.cap + "|xterm with a crafted " + c.cap + ",\n\t" + c.cap + "=" + c.value +
                  ", use=xterm-256color,\n";
    compileTerminfo(terminfo.path(), source);
    for (const Case& c : cases) {
        const std::string term = std::string("crafted-") + c.cap;
        SCOPED_TRACE(term);
        PtyOptions o;
        o.setEnv = {{"TERM", term}, {"TERMINFO", terminfo.path().string()}};
        MnemovarSession s("/usr/bin:/bin", false, o);
        PtySession& t = s.t();
        if (c.lines) {
            ASSERT_TRUE(t.waitForText("Press space bar to continue")) << t.screenText();
            t.send("x");
            ASSERT_TRUE(t.waitForText("WHAT NUMBER DO YOU WISH TO RUN")) << t.screenText();
        } else {
            for (const SessionStep& step : fixedSession()) {
                // The rejected choice's note stands for 2 s, and draws nothing the rest does not.
                if (step.name.find("note") != std::string::npos) continue;
                SCOPED_TRACE(step.name);
                if (step.typed) {
                    for (char k : step.keys) t.send(std::string(1, k));
                } else if (!step.keys.empty()) {
                    t.send(step.keys);
                }
                if (step.done) {
                    ASSERT_TRUE(t.waitFor([&] { return step.done(t); })) << t.screenText();
                }
            }
        }
        s.line("7");
        ASSERT_TRUE(t.waitForExit()) << t.screenText();
        EXPECT_EQ(t.exitCode(), 0);
        ScopedEnv here("TERMINFO", terminfo.path().string());
        const plat::vt::Terminal entry = plat::vt::Terminal::describe(term.c_str());
        EXPECT_EQ(entry.canAddressCursor(), !c.lines);
        std::string foreign;
        for (const std::string& f : foreignControls(entry, t.output())) foreign += " " + printable(f);
        EXPECT_EQ(foreign, "") << "controls the entry lacks";
    }
}
