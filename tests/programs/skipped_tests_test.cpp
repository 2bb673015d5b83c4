// scripts/skipped_tests.awk, which test.sh's summary reads ctest's JUnit file
// with: each skipped test, and the reason its GTEST_SKIP gave.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/child_process.h"
#include "support/files.h"

namespace {

using namespace testing_support;

// Runs the awk script over the given JUnit text and returns what it printed. The text goes through
// a real file in tmp, which has to outlive the child, so the wait comes before the return.
std::string skippedIn(const std::string& junit) {
    TempDir tmp;
    writeFile(tmp.path() / "tests.xml", junit);
    ProcessOptions o;
    o.argv = {"awk", "-f", MNEMOVAR_SOURCE_DIR "/scripts/skipped_tests.awk", (tmp.path() / "tests.xml").string()};
    o.out = Stream::pipe();
    ChildProcess awk(o);
    EXPECT_TRUE(awk.wait(std::chrono::seconds(10)));
    EXPECT_EQ(awk.exitCode(), 0);
    return awk.stdoutText();
}

// A test case as ctest writes it, its output being what GoogleTest printed.
std::string testcase(const std::string& name, const std::string& status, const std::string& inside) {
    // The closing tag follows inside directly, so inside has to end with its own line end.
    return "\t<testcase name=\"" + name + "\" classname=\"" + name + "\" time=\"0.01\" status=\"" + status +
           "\">\n" + inside + "\t</testcase>\n";
}

// The name comes back in the SKIPPED lines after middle, so the script has to take the reason from
// between the RUN line and the first of those.
std::string output(const std::string& name, const std::string& middle) {
    return "\t\t<system-out>Running main() from gtest_main.cc\n[ RUN      ] " + name + "\n" + middle + "[  SKIPPED ] " +
           name + " (0 ms)\n[  SKIPPED ] 1 test, listed below:\n[  SKIPPED ] " + name + "\n</system-out>\n";
}

}  // namespace

TEST(SkippedTests, EachWithTheReasonItsTestGave) {
    const std::string skip = "\t\t<skipped message=\"SKIP_REGULAR_EXPRESSION_MATCHED\"/>\n";
    const std::string junit =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuite name=\"(empty)\" tests=\"4\" skipped=\"3\">\n" +
        testcase("A.Passes", "run", "\t\t<system-out>[ RUN      ] A.Passes\n/x.cpp:1: Skipped\nnot this\n</system-out>\n") +
        testcase("A.NeedsRoot", "notrun", skip + output("A.NeedsRoot", "/x.cpp:9: Skipped\nneeds &lt;root&gt; &amp; &quot;cupsd&quot;\n\n")) +
        testcase("A.TwoLines", "notrun", skip + output("A.TwoLines", "/x.cpp:12: Skipped\nfirst line\nsecond line\n\n")) +
        testcase("A.NotBuilt", "notrun", "\t\t<skipped message=\"Unable to find executable\"/>\n") + "</testsuite>\n";
    // A.Passes prints a "Skipped" line too, but has no skipped element, so it must not be listed.
    // The entities come back as plain characters, two reason lines are joined with a blank, and
    // A.NotBuilt, which has no output, gets its reason from the message attribute.
    EXPECT_EQ(skippedIn(junit),
              "  A.NeedsRoot: needs <root> & \"cupsd\"\n"
              "  A.TwoLines: first line second line\n"
              "  A.NotBuilt: Unable to find executable\n");
}
