// A failure's message in lines of the screen: broken at blanks, nothing lost.
#include "drill/report_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ReportLines, BreakAtTheLastBlankThatFits) {
    struct Case {
        std::string message;
        int width;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"short", 80, {"short"}},
        {"", 80, {""}},
        {"lp exited with status 1", 10, {"lp exited", "with", "status 1"}},
        {"exactly ten chars", 10, {"exactly", "ten chars"}},
        {"0123456789 next", 10, {"0123456789", "next"}},       // the blank just past the line
        {"a  b", 2, {"a ", "b"}},                               // other blanks stay
        {"abcdefghijkl mn", 5, {"abcde", "fghij", "kl mn"}},     // a word longer than a line is cut
        {" leading", 4, {" lea", "ding"}},                       // a blank at the start is no break
    };
    for (const Case& c : cases) EXPECT_EQ(drill::reportLines(c.message, c.width), c.lines) << c.message;
}

}  // namespace
