#include <gtest/gtest.h>

#include "support/mnemovar_session.h"

using namespace testing_support;

TEST(QuestionFileSession, SavedPairsLoadBackInANewRunAndAreDrilled) {
    TempDir work;
    PtyOptions o;
    o.workingDirectory = work.path();
    {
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
    s.line("\"leonardo, DA VINCI\"");
    ASSERT_TRUE(t.waitForText("GREAT....YOU GOT IT !"));
    t.send(" ");
    ASSERT_TRUE(t.waitForText("\"  Spaces  \""));
    s.line("\"\"\"quoted\"");  // the item ends at the second quote: a wrong try
    ASSERT_TRUE(t.waitForText("NO, NOT QUITE. THAT WAS YOUR # 1 TRY.  TRY AGAIN."));
}

TEST(QuestionFileSession, MissingFileIsReportedOnStandardErrorWithTheTerminalRestored) {
    MnemovarSession s("/usr/bin:/bin", true);
    ASSERT_TRUE(s.atMenu());
    PtySession& t = s.t();
    s.line("2");
    ASSERT_TRUE(t.waitForText("NO FILES MATCH *.DTA")) << t.screenText();
    s.line("MYSET");
    ASSERT_TRUE(t.waitForExit());
    EXPECT_EQ(t.exitCode(), 53);
    EXPECT_NE(t.stderrText().find("File not found: MYSET.DTA"), std::string::npos) << t.stderrText();
    termios m = t.terminalModes();
    EXPECT_TRUE((m.c_lflag & ICANON) && (m.c_lflag & ECHO));
    EXPECT_TRUE(t.cursorVisible());
}
