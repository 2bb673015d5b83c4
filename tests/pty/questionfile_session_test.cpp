/*
 * Drives the real program through a terminal session to check how question files are saved and
 * loaded. Pairs are typed in or written to a file, menu choices 2, 3 and 4 are sent as keys, and
 * the results are read from the screen, the raw output, the saved bytes or the process's memory
 * figures. Each step waits for its screen text before the next key is sent, so input never runs
 * ahead of the prompt it answers.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/mnemovar_session.h"

using namespace testing_support;

namespace {

// A figure of /proc/PID/status, in KiB.
long statusKib(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    // The prefix match includes the colon, so a longer field name does not match. stol skips the
    // padding and stops at the unit; -1 means that the file or the field is not there.
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
    return -1;
}

}  // namespace

TEST(QuestionFileSession, SavedPairsLoadBackInANewRunAndAreDrilled) {
    TempDir work;
    PtyOptions o;
    // Both runs share this folder, so the second finds what the first saved.
    o.workingDirectory = work.path();
    {
        // This scope ends the first session, so the second can get the pairs only from the file.
        MnemovarSession s("/usr/bin:/bin", false, o);
        ASSERT_TRUE(s.atMenu());
        PtySession& t = s.t();
        ASSERT_TRUE(s.typePairs({{"Who painted the Mona Lisa?", "Leonardo, da Vinci"},
                                 {"  Spaces  ", "\"quoted\""}}));
        s.line("4");
        ASSERT_TRUE(t.waitForText("(NOTE: THE  `.DTA' EXTENSION IS AUTOMATICALLY ADDED)?"));
        s.line("art.txt");
        ASSERT_TRUE(s.atMenu()) << t.screenText();
    }
    // The typed .txt has given way to .DTA, and blanks and quotes are stored as typed.
    EXPECT_EQ(readFile(work.path() / "art.DTA"),
              "Who painted the Mona Lisa?\r\nLeonardo, da Vinci\r\n  Spaces  \r\n\"quoted\"\r\n");

    MnemovarSession s("/usr/bin:/bin", false, o);
    ASSERT_TRUE(s.atMenu());
    PtySession& t = s.t();
    s.line("2");
    ASSERT_TRUE(t.waitForText("GIVE NAME OF FILE NOW  (filename.ext) OR <RETURN>?"));
    EXPECT_NE(t.rowText(1).find("art.DTA"), std::string::npos) << t.screenText();
    s.line("ART.DTA");  // another case of the same name, as on DOS
    ASSERT_TRUE(t.waitForText("\"Who painted the Mona Lisa?\"")) << t.screenText();
    // The quotes keep the comma inside one item and are not compared, nor is case.
    s.line("\"leonardo, DA VINCI\"");
    ASSERT_TRUE(t.waitForText("GREAT....YOU GOT IT !"));
    t.send(" ");
    ASSERT_TRUE(t.waitForText("\"  Spaces  \""));
    s.line("\"\"\"quoted\"");  // the item ends at the second quote: a wrong try
    ASSERT_TRUE(t.waitForText("NO, NOT QUITE. THAT WAS YOUR # 1 TRY.  TRY AGAIN."));
}

TEST(QuestionFileSession, LoadTypoComesBackToTheMenuWithThePairsStillThere) {
    MnemovarSession s("/usr/bin:/bin", true);
    ASSERT_TRUE(s.atMenu());
    PtySession& t = s.t();
    ASSERT_TRUE(s.typePairs({{"Capital of France?", "Paris"}}));
    s.line("2");
    ASSERT_TRUE(t.waitForText("GIVE NAME OF FILE NOW  (filename.ext) OR <RETURN>?")) << t.screenText();
    s.line("TAL");
    ASSERT_TRUE(t.waitForText("File not found: TAL.DTA")) << t.screenText();
    ASSERT_TRUE(t.waitForText("< PRESS ANY KEY TO CONTINUE >"));
    t.send(" ");
    ASSERT_TRUE(s.atMenu()) << t.screenText();
    // Drills what is in memory without a load, so the question appears only if the failed load
    // left the pairs alone.
    s.line("3");
    ASSERT_TRUE(t.waitForText("\"Capital of France?\"")) << t.screenText();
    EXPECT_FALSE(t.exited());
    EXPECT_EQ(t.stderrText(), "");
}

TEST(QuestionFileSession, SavingLineIsShownBeforeTheFileIsWritten) {
    MnemovarSession s;
    ASSERT_TRUE(s.atMenu());
    PtySession& t = s.t();
    ASSERT_TRUE(s.typePairs({{"q", "a"}}));
    s.line("4");
    ASSERT_TRUE(t.waitForText("(NOTE: THE  `.DTA' EXTENSION IS AUTOMATICALLY ADDED)?"));
    // Searching from this offset leaves out whatever was drawn earlier.
    const std::size_t before = t.output().size();
    s.line("SHOWN");
    ASSERT_TRUE(s.atMenu()) << t.screenText();
    // The menu follows at once, so the line is seen only if it was sent on its own.
    EXPECT_NE(t.output().find(".....SAVING FILE CALLED....SHOWN.DTA", before), std::string::npos);
    EXPECT_EQ(readFile(s.dir.path() / "SHOWN.DTA"), "q\r\na\r\n");
}

TEST(QuestionFileSession, HugeFileLoadsInMemoryBoundedBy999Pairs) {
    MnemovarSession s;
    const std::string question(100, 'Q'), answer(100, 'A');
    const std::string pair = question + "\r\n" + answer + "\r\n";
    {
        // The inner scope closes the stream, so the whole file is written before the program loads
        // it.
        std::ofstream big(s.dir.path() / "BIG.DTA", std::ios::binary);
        std::string chunk;
        while (chunk.size() < (1u << 20)) chunk += pair;
        for (int i = 0; i < 100; ++i) big << chunk;  // 100 MiB and more
    }
    ASSERT_TRUE(s.atMenu());
    PtySession& t = s.t();
    // VmHWM is the peak resident size and does not fall when memory is freed, so the growth also
    // catches a short-lived spike during the load.
    const long before = statusKib(t.pid(), "VmHWM");
    ASSERT_GT(before, 0);
    s.line("2");
    ASSERT_TRUE(t.waitForText("GIVE NAME OF FILE NOW")) << t.screenText();
    s.line("BIG");
    ASSERT_TRUE(t.waitForText("ONLY THE FIRST 999 QUESTIONS FIT IN MEMORY", std::chrono::seconds(20))) << t.screenText();
    // The pairs kept, held twice while they move into the store, with room for the
    // allocator's overhead (AddressSanitizer's redzones and quarantine: twice
    // that); and one read buffer of the file.
    const long pairsKib = 999L * static_cast<long>(pair.size()) / 1024;
#if defined(__SANITIZE_ADDRESS__)
    const long bound = 8 * pairsKib + 1024;
#else
    // A pair is 204 bytes, so pairsKib is 999 * 204 / 1024 = 199 and the bound 1820 KiB, far below
    // the file's 100 MiB.
    const long bound = 4 * pairsKib + 1024;
#endif
    const long grown = statusKib(t.pid(), "VmHWM") - before;
    EXPECT_LE(grown, bound) << "peak grew by " << grown << " KiB";
    t.send(" ");
    ASSERT_TRUE(t.waitForText(question.substr(0, 60))) << t.screenText();
}
