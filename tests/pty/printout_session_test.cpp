// Menu choice 5 in the real program, its printer named by LPT1.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/mnemovar_session.h"
#include "support/process_probe.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// Typed in UTF-8, kept and printed in code page 437.
const std::vector<std::pair<std::string, std::string>> Typed = {
    {"Café crème?", "░▒▓ ½"},
    {"Capital of France?", "Paris"},
};
const std::string Printout =
    "THIS IS QUESTION AND ANSWER # 1 \r\nCaf\x82 cr\x8Ame?\r\n\xB0\xB1\xB2 \xAB\r\n\r\n\r\n"
    "THIS IS QUESTION AND ANSWER # 2 \r\nCapital of France?\r\nParis\r\n\r\n\r\n";

PtyOptions withPrinter(const std::string& lpt1, const std::string& timeout = "") {
    PtyOptions o;
    o.setEnv = {{"LPT1", lpt1}};
    if (!timeout.empty()) o.setEnv.push_back({"LPT1_TIMEOUT", timeout});
    return o;
}

std::string trimmed(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// A report as the rows from `row` down show it, wrapped at blanks.
std::string reportFrom(PtySession& t, int row) {
    std::string report = trimmed(t.rowText(row));
    for (int r = row + 1; r < 24 && !trimmed(t.rowText(r)).empty(); ++r) report += " " + trimmed(t.rowText(r));
    return report;
}

// At the menu, one pair typed in, menu choice 5 answered Y.
::testing::AssertionResult startPrinting(MnemovarSession& s) {
    if (!s.atMenu()) return ::testing::AssertionFailure() << "no menu: " << s.t().screenText();
    if (!s.typePairs({{"q", "a"}})) return ::testing::AssertionFailure() << "no pair typed: " << s.t().screenText();
    s.line("5");
    if (!s.t().waitForText("(Y/N) ? ")) return ::testing::AssertionFailure() << "no question: " << s.t().screenText();
    s.line("Y");
    return ::testing::AssertionSuccess();
}

// The printer process a stuck printer command noted has ended; it is ended here if not.
void expectEnded(pid_t printer) {
    EXPECT_TRUE(processEnded(printer));
    if (!processEnded(printer, std::chrono::milliseconds(0))) ::kill(printer, SIGKILL);
}

}  // namespace

TEST(PrintoutSession, PairsTypedInArePrintedAndTheMenuComesBack) {
    TempDir out;
    const fs::path printer = out.path() / "lpt1.prn";
    MnemovarSession s("/usr/bin:/bin", true, withPrinter(printer.string()));
    ASSERT_TRUE(s.atMenu());
    ASSERT_TRUE(s.typePairs(Typed)) << s.t().screenText();
    s.line("5");
    ASSERT_TRUE(s.t().waitForText("DO YOU WANT TO CONTINUE TO PRINT THE Q&A's IN MEMORY (Y/N) ? "));
    s.line("yes");
    ASSERT_TRUE(s.atMenu()) << s.t().screenText();
    EXPECT_EQ(readFile(printer), Printout);
    EXPECT_EQ(s.t().stderrText(), "");
}

TEST(PrintoutSession, PrinterFailureIsShownAndTheMenuComesBack) {
    TempDir bin;
    testing_support::writeScript(bin.path() / "refuse", "cat > /dev/null\necho 'no queue here' >&2\nexit 1\n");
    const std::string refuse = "|" + (bin.path() / "refuse").string();
    struct Case {
        std::string lpt1;
        std::string shown;  // the start of the message on the screen
    } cases[] = {
        {"/dev/full", "printer LPT1 (/dev/full): out of paper (No space left on device)"},
        {refuse, "printer LPT1 (" + refuse + "): write fault (the job was not accepted: "},
        // Control bytes in the setting reach the screen as its glyphs, never the terminal.
        {"/x/\x1b]2;pwned\a", "printer LPT1 (/x/\xE2\x86\x90]2;pwned\xE2\x80\xA2)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lpt1);
        MnemovarSession s("/usr/bin:/bin", true, withPrinter(c.lpt1));
        ASSERT_TRUE(startPrinting(s));
        ASSERT_TRUE(s.t().waitForText("< PRESS ANY KEY TO CONTINUE >")) << s.t().screenText();
        const std::string message = reportFrom(s.t(), 13);  // it may wrap
        EXPECT_EQ(message.rfind(c.shown, 0), 0u) << message;
        EXPECT_EQ(s.t().fgAt(13, 1), paletteOf(14));
        s.t().send(" ");
        ASSERT_TRUE(s.atMenu()) << s.t().screenText();
        EXPECT_EQ(s.t().stderrText(), "");
        EXPECT_EQ(s.t().output().find("\x1b]"), std::string::npos);
    }
}

TEST(PrintoutSession, TerminatingSignalAlsoEndsThePrinterCommand) {
    for (const bool ignoresTerm : {false, true}) {
        SCOPED_TRACE(ignoresTerm ? "a printer command that ignores SIGTERM" : "a printer command");
        TempDir out;
        const fs::path pidFile = out.path() / "printer.pid";
        MnemovarSession s("/usr/bin:/bin", true,
                          withPrinter(stuckPrinterCommand(out.path() / "stuck.sh", pidFile, ignoresTerm)));
        ASSERT_TRUE(startPrinting(s));
        const pid_t printer = notedPid(pidFile);
        ASSERT_GT(printer, 0);
        s.t().signal(SIGTERM);
        ASSERT_TRUE(s.t().waitForExit());
        EXPECT_EQ(s.t().termSignal(), SIGTERM);
        expectEnded(printer);
    }
}

// While the printer takes nothing, the line below the printout says so; Esc
// ends the printer command (other keys do nothing), as LPT1_TIMEOUT without
// progress does, and the report says why; a key brings the menu back.
TEST(PrintoutSession, StuckPrinterIsShownAndGivenUpOn) {
    struct Case {
        std::string label, timeout;
        bool cancel;
        std::string why;
    };
    const std::string notice = "THE PRINTER IS NOT READY...WAITING FOR IT, OR PRESS <ESC> TO CANCEL";
    for (const Case& c : {Case{"Esc", "60", true, "cancelled"}, Case{"timeout", "1", false, "no progress in 1 second"}}) {
        SCOPED_TRACE(c.label);
        TempDir out;
        const fs::path pidFile = out.path() / "printer.pid";
        const std::string stuck = stuckPrinterCommand(out.path() / "stuck.sh", pidFile);
        MnemovarSession s("/usr/bin:/bin", true, withPrinter(stuck, c.timeout));
        ASSERT_TRUE(startPrinting(s));
        const pid_t printer = notedPid(pidFile);
        ASSERT_GT(printer, 0);
        if (c.cancel) {
            ASSERT_TRUE(s.t().waitForText(notice)) << s.t().screenText();
            EXPECT_EQ(trimmed(s.t().rowText(13)), notice);
            EXPECT_EQ(s.t().fgAt(13, 1), paletteOf(15));
            s.t().send("x");
            s.t().send("\x1b");
        }
        ASSERT_TRUE(s.t().waitForText("< PRESS ANY KEY TO CONTINUE >")) << s.t().screenText();
        EXPECT_EQ(reportFrom(s.t(), 13), "printer LPT1 (" + stuck + "): not ready (" + c.why + "; " +
                                             (out.path() / "stuck.sh").string() + " was ended)");
        expectEnded(printer);
        s.t().send(" ");
        ASSERT_TRUE(s.atMenu()) << s.t().screenText();
        EXPECT_EQ(s.t().stderrText(), "");
    }
}

// A note about the printer (its kept pitch was reset) waits until the screen is
// given back, instead of being written over the menu.
TEST(PrintoutSession, PrinterNoteComesAfterTheScreenNotOverIt) {
    TempDir home;
    fs::create_directories(home.path() / "state/mnemovar");
    writeFile(home.path() / "state/mnemovar/default-queue.pitch", "cpi 99\n");
    writeScript(home.path() / "lp", "cat > /dev/null\necho 'request id is q-1 (1 file(s))'\n");
    PtyOptions o;
    o.setEnv = {{"XDG_STATE_HOME", (home.path() / "state").string()}};
    o.unsetEnv = {"LPT1"};
    MnemovarSession s(home.path().string() + ":/usr/bin:/bin", false, o);
    ASSERT_TRUE(s.atMenu());
    ASSERT_TRUE(s.typePairs({{"q", "a"}})) << s.t().screenText();
    s.line("5");
    ASSERT_TRUE(s.t().waitForText("(Y/N) ? "));
    s.line("Y");
    ASSERT_TRUE(s.atMenu()) << s.t().screenText();
    EXPECT_EQ(s.t().screenText().find("reset to pica"), std::string::npos) << s.t().screenText();
    s.line("7");
    ASSERT_TRUE(s.t().waitForExit()) << s.t().screenText();
    EXPECT_EQ(s.t().exitCode(), 0);
    EXPECT_NE(s.t().screenText().find("reset to pica (10 cpi)"), std::string::npos) << s.t().screenText();
}
