/*
 * Types questions and answers into the entry operation and checks the prompts and what ends up in
 * the store. The entry shows an intro that waits for any key, then takes lines in turn as question
 * and answer until a question is exactly 0 or slot 999 is filled. It then goes straight on into
 * the drill, so after a finished entry the screen is the drill's, while a script that stops sooner
 * leaves the entry's own screen to look at.
 */
#include <gtest/gtest.h>

#include "drill/operations.h"
#include "support/program_fixture.h"

using testing_support::ProgramTest;

namespace {

class EntryTest : public ProgramTest {
protected:
    // Any key for the intro, then the lines typed.
    void typeEntry(const std::vector<std::string>& lines) {
        // The intro's prompt takes one key; without this blank it would swallow the first letter
        // of the first line.
        con.type(" ");
        for (const std::string& l : lines) con.typeLine(l);
    }
    void enter() { run([&] { drill::enterPairs(runtime, *store); }); }
};

const char* Footer = " WHEN YOU HAVE FINISHED ENTERING DATA, ENTER A 0 TO GO ON TO NEXT STAGE.";

}  // namespace

TEST_F(EntryTest, IntroScreenThenContinuePrompt) {
    enter();
    EXPECT_EQ(row(3), "Now you can enter  Questions and Answers. You will be prompted each time");
    EXPECT_EQ(row(5), "when it is time to do the next one. When you are finished, enter a  0  for");
    EXPECT_EQ(row(7), "the question and then the tutor program will begin.");
    EXPECT_EQ(row(4), "");
    EXPECT_EQ(at(24, 25, 29), "< PRESS ANY KEY TO CONTINUE >");
    EXPECT_EQ(fg(24, 25), 10);
    EXPECT_EQ(fg(3, 1), 14);
}

TEST_F(EntryTest, PairScreenLayout) {
    // A question without its answer stops the run at the answer prompt, with the cursor waiting on
    // row 13.
    typeEntry({"What is 2+2?"});
    enter();
    // The footer is one column too long for row 25: its last character is not shown.
    EXPECT_EQ(at(25, 10, 71), std::string(Footer).substr(0, 71));
    EXPECT_EQ(row(2), "THIS IS QUESTION # 1 YOU ARE ENTERING:");
    EXPECT_EQ(row(4), "ENTER THE QUESTION OR DEFINITION NOW,");
    EXPECT_EQ(row(7), "What is 2+2?");
    EXPECT_EQ(row(10), "NOW ENTER THE ANSWER.....");
    EXPECT_EQ(screen().cursorRow(), 13);
    EXPECT_EQ(screen().cursorCol(), 1);
    EXPECT_EQ(fg(2, 1), 14);
}

TEST_F(EntryTest, ZeroFirstEndsWithNoPairsAndTheDrillReturnsAtOnce) {
    setPairs({{"old", "pair"}, {"older", "pair"}});
    typeEntry({"0"});
    enter();
    // The count goes from 2 to 0 although the old pairs were never typed over one by one.
    EXPECT_EQ(store->pairCount, 0);
    EXPECT_EQ(con.keysLeft(), 0u);
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(row(r), "") << r;  // the drill cleared and left
}

TEST_F(EntryTest, OnlyTheExactTextZeroEnds) {
    // Lines alternate between question and answer, so the first lone 0 is the answer to q6 and is
    // stored; the second stands where a question is due and ends the entry.
    typeEntry({" 0", "a1", "00", "a2", "O", "a3", "0 ", "a4", "", "a5", "q6", "0", "0"});
    enter();
    ASSERT_EQ(store->pairCount, 6);
    const char* questions[] = {" 0", "00", "O", "0 ", "", "q6"};
    const char* answers[] = {"a1", "a2", "a3", "a4", "a5", "0"};
    for (int k = 1; k <= 6; ++k) {
        EXPECT_EQ(store->pair(k).question, questions[k - 1]) << k;
        EXPECT_EQ(store->pair(k).answer, answers[k - 1]) << k;
    }
}

TEST_F(EntryTest, LinesAreStoredExactlyAsTyped) {
    // Unlike replies in the drill, these lines keep their outer blanks, commas and quotes, and an
    // empty answer still makes a whole pair.
    typeEntry({"  Blanks, commas \"and\" quotes  ", "", "\x82t\x82", "  x,y  ", "0"});
    enter();
    ASSERT_EQ(store->pairCount, 2);
    EXPECT_EQ(store->pair(1).question, "  Blanks, commas \"and\" quotes  ");
    EXPECT_EQ(store->pair(1).answer, "");
    EXPECT_EQ(store->pair(2).question, "\x82t\x82");
    EXPECT_EQ(store->pair(2).answer, "  x,y  ");
}

TEST_F(EntryTest, FewerPairsThanBeforeShrinkTheCountAndTheDrillAsksInOrder) {
    setPairs({{"o1", "o1"}, {"o2", "o2"}, {"o3", "o3"}, {"o4", "o4"}, {"o5", "o5"}});
    typeEntry({"first", "1", "second", "2", "third", "3", "0"});
    enter();
    EXPECT_EQ(store->pairCount, 3);
    // The "0" took slot 4's question; the rest is left alone, outside the count.
    EXPECT_EQ(store->pair(4).question, "0");
    EXPECT_EQ(store->pair(4).answer, "o4");
    EXPECT_EQ(store->pair(5).question, "o5");
    // The drill started on the first new question.
    EXPECT_EQ(row(6), "THIS IS QUESTION # 1 :");
    EXPECT_EQ(row(9), "\"first\"");
}

TEST_F(EntryTest, HeaderCountsFromOneOnEveryEntry) {
    std::vector<std::string> lines;
    for (int i = 1; i <= 9; ++i) {
        lines.push_back("q" + std::to_string(i));
        lines.push_back("a");
    }
    // Nine whole pairs and no 0, so the run stops at the tenth question with its heading on the
    // screen.
    typeEntry(lines);
    enter();
    EXPECT_EQ(row(2), "THIS IS QUESTION # 10 YOU ARE ENTERING:");
}

TEST_F(EntryTest, EntryEndsAtCapacityAndNothingGoesPastSlot999) {
    std::vector<std::string> lines;
    for (int i = 1; i <= 999; ++i) {
        lines.push_back("q" + std::to_string(i));
        lines.push_back("a" + std::to_string(i));
    }
    // No 0 is typed: the entry has to end by itself once the answer to question 999 is in.
    typeEntry(lines);
    con.type(" ");      // the key after the note
    con.typeLine("a1");  // the drill's first question answered
    enter();
    // The intro's blank was read long before and the typed lines hold none, so the last blank read
    // is the one at the note.
    const plat::TextScreen* full = con.screenAtLastRead(' ');
    ASSERT_NE(full, nullptr);
    int noteRow = 0;
    // The note's row depends on scrolling, so it is searched for; the loop stops at the first
    // match, and 0 means it was never shown.
    for (int r = 1; r <= 24 && !noteRow; ++r)
        if (testing_support::trimmedRow(*full, r) == "MEMORY IS FULL AT QUESTION # 999, SO THE ENTRY ENDS HERE.") noteRow = r;
    ASSERT_NE(noteRow, 0);
    EXPECT_EQ(testing_support::trimmedRow(*full, noteRow - 2), "a999");
    EXPECT_EQ(testing_support::textAt(*full, 24, 25, 29), "< PRESS ANY KEY TO CONTINUE >");
    EXPECT_EQ(store->pairCount, 999);
    EXPECT_EQ(store->pair(999).question, "q999");
    EXPECT_EQ(store->pair(999).answer, "a999");
    // The reply landed on pair 1, so the drill started from the top of the full store.
    EXPECT_EQ(store->pair(1).reply, "A1");
    EXPECT_EQ(row(13), "OUT OF  1 QUESTIONS, YOU HAVE CORRECTLY ANSWERED  1 OF THEM.");
}
