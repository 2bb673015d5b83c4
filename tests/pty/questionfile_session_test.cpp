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
    const std::size_t before = t.output().size();
    s.line("SHOWN");
    ASSERT_TRUE(s.atMenu()) << t.screenText();
    // The menu follows at once, so the line is seen only if it was sent on its own.
    EXPECT_NE(t.output().find(".....SAVING FILE CALLED....SHOWN.DTA", before), std::string::npos);
    EXPECT_EQ(readFile(s.dir.path() / "SHOWN.DTA"), "q\r\na\r\n");
}
