#include <gtest/gtest.h>

#include "support/drill_paste.h"
#include "support/mnemovar_session.h"

using namespace testing_support;

namespace {

// Every cell's character and colours.
struct Cells {
    std::vector<std::tuple<char32_t, int, int>> cells;
    int cursorRow, cursorCol;
    bool operator==(const Cells&) const = default;
};

Cells cellsOf(const PtySession& t) {
    Cells c{{}, t.cursorRow(), t.cursorCol()};
    for (int r = 1; r <= t.rows(); ++r)
        for (int col = 1; col <= t.cols(); ++col) {
            const char32_t ch = t.charAt(r, col);
            // A blank's foreground does not show.
            c.cells.emplace_back(ch, ch == U' ' ? 0 : t.fgAt(r, col), t.bgAt(r, col));
        }
    return c;
}

// At the menu with a question file of `pairs` pairs: choice 2, the default
// file, and the drill asks the first question.
bool drillLoaded(MnemovarSession& s, int pairs) {
    writeFile(s.dir.path() / "TALO.DTA", numberedQuestionFile(pairs));
    s.line("2");
    if (!s.t().waitForText("GIVE NAME OF FILE NOW  (filename.ext) OR <RETURN>?")) return false;
    s.line("");
    return s.t().waitForText("\"" + pasteQuestion(1) + "\"");
}

}  // namespace

TEST(Paste, AnswersPastedThroughAWholeDrillEndOnTheMenuAsDrawnBefore) {
    MnemovarSession s;
    ASSERT_TRUE(s.atMenu());
    PtySession& t = s.t();
    const Cells menu = cellsOf(t);
    ASSERT_TRUE(drillLoaded(s, 60));
    const int bells = t.bellCount();
    // A miss on pair 7 (a retry and its key), and a € in pair 3 that is
    // refused with a beep while the rest of the paste waits.
    std::string keys = pastedAnswers(1, 2) + "answ\xE2\x82\xAC" "er3\r " + pastedAnswers(4, 6) +
                       "no\r " + pastedAnswers(7, 60);
    t.send(keys);
    ASSERT_TRUE(t.waitFor([&] { return cellsOf(t) == menu; })) << t.screenText();
    EXPECT_TRUE(t.waitFor([&] { return t.bellCount() == bells + 1; }));
    EXPECT_EQ(t.cursorVisible(), true);
}

TEST(Paste, APasteThatStopsMidDrillShowsTheNextQuestion) {
    MnemovarSession s;
    ASSERT_TRUE(s.atMenu());
    PtySession& t = s.t();
    ASSERT_TRUE(drillLoaded(s, 30));
    t.send(pastedAnswers(1, 12));
    const std::string question = "\"" + pasteQuestion(13) + "\"";
    ASSERT_TRUE(t.waitForText(question)) << t.screenText();
    EXPECT_EQ(t.rowText(6).substr(0, 22), "THIS IS QUESTION # 13 ");
    EXPECT_EQ(t.rowText(9).substr(0, question.size()), question);
    EXPECT_EQ(t.fgAt(9, 1), paletteOf(15));
    EXPECT_EQ(t.screenText().find("GREAT"), std::string::npos);
    // The reply is asked for on row 12, the cursor shown after its "? ".
    EXPECT_EQ(t.cursorRow(), 12);
    EXPECT_EQ(t.cursorCol(), 3);
    EXPECT_TRUE(t.cursorVisible());
}
