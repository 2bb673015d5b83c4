/*
 * Runs the question drill on scripted keys and checks the screens, the stored replies and the
 * score. A test fills the store with pairs, queues all its keys and then starts the drill; the run
 * stops where the drill returns or where it waits for a key that was not queued. What is on the
 * screen after a run is therefore often the prompt the script stopped at, and leaving out the last
 * continue key is how a test holds a message in view. Earlier screens are read back from the
 * recorded events.
 */
#include <gtest/gtest.h>

#include "drill/operations.h"
#include "support/program_fixture.h"

using testing_support::ProgramTest;

namespace {

class DrillTest : public ProgramTest {
protected:
    // The keys must be queued before this call, as nothing can be typed while the drill runs.
    void drill() { run([&] { drill::runDrill(runtime, *store); }); }
    bool showsCorrect() { return row(9) == std::string(24, ' ') + "GREAT....YOU GOT IT !"; }
    std::string scoreLine() { return row(13); }
};

}  // namespace

// No key is queued, so the run stops at the first reply prompt and the screen is the untouched
// question.
TEST_F(DrillTest, QuestionScreenAtTheFirstTry) {
    setPairs({{"Capital of France?", "Paris"}});
    drill();
    EXPECT_EQ(row(25), "      ENTER THE LETTER 'E' TO END AND GO BACK TO THE MAIN MENU PROGRAM.");
    EXPECT_EQ(row(1), "");
    EXPECT_EQ(row(3), "WHAT IS THE EXACT ANSWER (YOU WILL HAVE 3 TRIES).");
    EXPECT_EQ(row(6), "THIS IS QUESTION # 1 :");
    EXPECT_EQ(row(7), "");
    EXPECT_EQ(row(9), "\"Capital of France?\"");
    EXPECT_EQ(fg(9, 1), 15);
    EXPECT_EQ(fg(9, 2), 15);
    EXPECT_EQ(at(12, 1, 2), "? ");
    EXPECT_EQ(fg(12, 1), 14);
    // The "? " takes columns 1 and 2 of the row, so typing begins in column 3.
    EXPECT_EQ(screen().cursorRow(), 12);
    EXPECT_EQ(screen().cursorCol(), 3);
}

TEST_F(DrillTest, CaseOfAToZIsForgivenAndRepliesAreKeptFolded) {
    setPairs({{"Capital of France?", "Paris"}});
    con.typeLine("pArIS");
    drill();
    EXPECT_TRUE(showsCorrect());
    EXPECT_EQ(scoreLine(), "OUT OF  1 QUESTIONS, YOU HAVE CORRECTLY ANSWERED  1 OF THEM.");
    EXPECT_EQ(at(24, 25, 29), "< PRESS ANY KEY TO CONTINUE >");
    // The folded text goes into the reply alone; the answer must keep its own case, since it is
    // shown that way after a final miss.
    EXPECT_EQ(store->pair(1).reply, "PARIS");
    EXPECT_EQ(store->pair(1).answer, "Paris");
}

TEST_F(DrillTest, RepliesJudgedByTheItemRules) {
    struct Case {
        std::string answer, reply;
        bool correct;
    } cases[] = {
        {"caf\x82", "CAF\x82", true},        // only a-z fold
        {"caf\x82", "caf\x90", false},       // é and É are different characters
        {"e", "e", true},                    // the answer E is not a way out
        {"E", "  e ", true},
        {"", "", true},                      // Enter alone matches an empty answer
        {"", "  ", true},
        {"x", "", false},
        {"a,b", "a,b", false},               // the comma ends the item
        {"a,b", "\"a,b\"", true},
        {" pad ", " pad ", false},           // outer blanks dropped
        {" pad ", "\" pad \"", true},
        {"Rome", "  rome  ", true},
        {"Rome", "rome, Italy", true},       // text after the item is ignored
    };
    // A fresh harness for each case, so no screen or reply of the case before can be taken for
    // this one's. With one reply queued, the run stops at the continue prompt, where row 9 tells
    // right from wrong: "rome, Italy" is cut to "rome" and matches "Rome", while a,b without
    // quotes is cut to "a" and misses.
    for (const Case& c : cases) {
        testing_support::ProgramHarness h;
        h.setPairs({{"Q", c.answer}});
        h.con.typeLine(c.reply);
        h.run([&] { drill::runDrill(h.runtime, *h.store); });
        bool correct = h.row(9) == std::string(24, ' ') + "GREAT....YOU GOT IT !";
        EXPECT_EQ(correct, c.correct) << "answer [" << c.answer << "] reply [" << c.reply << "]";
    }
}

TEST_F(DrillTest, RetryMessageCountsTheTryJustMade) {
    setPairs({{"Q", "right"}});
    con.typeLine("wrong");
    con.type(" ");
    con.typeLine("wrong");
    drill();
    // The screen when the continue key after the first try was read.
    const plat::TextScreen* afterFirst = con.screenAtLastRead(' ');
    // Just one blank was typed, so the last read of a blank is the continue key after the first
    // try.
    ASSERT_NE(afterFirst, nullptr);
    EXPECT_EQ(testing_support::trimmedRow(*afterFirst, 15),
              "NO, NOT QUITE. THAT WAS YOUR # 1 TRY.  TRY AGAIN.");
    EXPECT_EQ(testing_support::textAt(*afterFirst, 24, 25, 29), "< PRESS ANY KEY TO CONTINUE >");
    // Then the second try, with its own row, and its message on row 16.
    EXPECT_EQ(row(7), "AND THIS IS YOUR 2ND TRY FOR IT.");
    EXPECT_EQ(row(10), "\"Q\"");
    EXPECT_EQ(fg(10, 1), 15);
    EXPECT_EQ(row(13), "? wrong");
    // One row lower than after the first try, because the second try's screen has the question on
    // row 10 instead of 9 and the reply on row 13 instead of 12.
    EXPECT_EQ(row(16), "NO, NOT QUITE. THAT WAS YOUR # 2 TRY.  TRY AGAIN.");
}

TEST_F(DrillTest, ThirdTryIsAnnouncedAndCountsWhenRight) {
    setPairs({{"Q", "right"}, {"Q2", "x"}});
    con.typeLine("no");
    con.type(" ");
    con.typeLine("no");
    con.type(" ");
    con.typeLine("RIGHT");
    drill();
    EXPECT_TRUE(showsCorrect());
    EXPECT_EQ(scoreLine(), "OUT OF  1 QUESTIONS, YOU HAVE CORRECTLY ANSWERED  1 OF THEM.");
    // The last key read is the Enter that ends RIGHT, so this screen still shows the third try and
    // not yet the praise.
    const plat::TextScreen& third = con.events().back().screen;  // as the last key was read
    EXPECT_EQ(testing_support::trimmedRow(third, 7), "AND THIS IS YOUR 3RD AND FINAL TRY.");
}

TEST_F(DrillTest, FinalMissIsWrittenBelowTheReplyAndScrolls) {
    setPairs({{"Capital of Italy?", "Rome"}});
    con.typeLine("Milan");
    con.type(" ");
    con.typeLine("Turin");
    con.type(" ");
    con.typeLine("naples");
    drill();
    EXPECT_EQ(row(11), "     SORRY....");
    EXPECT_EQ(row(14), "THAT WAS YOUR LAST TRY. THE ANSWER TO THE QUESTION:");
    EXPECT_EQ(row(16), "\"Capital of Italy?\"");
    EXPECT_EQ(fg(16, 2), 15);
    EXPECT_EQ(row(18), ".......IS..........");
    EXPECT_EQ(fg(18, 1), 14);
    EXPECT_EQ(row(20), "\"Rome\"");  // in its own case
    EXPECT_EQ(fg(20, 2), 15);
    EXPECT_EQ(at(24, 25, 29), "< PRESS ANY KEY TO CONTINUE >");
    // The question screen above scrolled up by ten rows; the footer stayed.
    EXPECT_EQ(row(3), "? naples");
    EXPECT_EQ(store->pair(1).reply, "NAPLES");  // the last try, folded
    EXPECT_EQ(row(25), "      ENTER THE LETTER 'E' TO END AND GO BACK TO THE MAIN MENU PROGRAM.");
    EXPECT_EQ(con.count(Kind::Beep), 0);
}

TEST_F(DrillTest, ELeavesAtOnceAtAnyTryWithoutTheAnswer) {
    // One pass leaves at the first try, the other at the third, after two misses and their
    // continue keys.
    for (int tries : {1, 3}) {
        testing_support::ProgramHarness h;
        h.setPairs({{"Secret?", "hidden"}, {"Next?", "n"}});
        for (int i = 1; i < tries; ++i) {
            h.con.typeLine("wrong");
            h.con.type(" ");
        }
        h.con.typeLine(" e ");
        h.con.type("unread");
        bool returned = false;
        h.run([&] {
            drill::runDrill(h.runtime, *h.store);
            returned = true;
        });
        EXPECT_TRUE(returned) << tries;
        // The six letters of "unread" must all be left over; a continue prompt after the E would
        // have taken one.
        EXPECT_EQ(h.con.keysLeft(), 6u) << tries;  // no continue key was awaited
        EXPECT_EQ(h.store->pair(1).reply, "E");
        for (int r = 1; r <= 25; ++r)
            EXPECT_EQ(h.row(r).find("hidden"), std::string::npos) << tries << " row " << r;
    }
}

TEST_F(DrillTest, EmptyStoreAsksNothing) {
    con.type("x");
    // The flag tells a drill that came back by itself from a run that stopped for want of keys,
    // which leaves it false.
    bool returned = false;
    run([&] {
        drill::runDrill(runtime, *store);
        returned = true;
    });
    EXPECT_TRUE(returned);
    // The x is there to be taken if the drill waited for anything at all.
    EXPECT_EQ(con.keysLeft(), 1u);
}

TEST_F(DrillTest, TheEndOfARunClearsAndCountsStartAgainNextRun) {
    setPairs({{"a?", "a"}, {"b?", "b"}});
    const auto bothRight = [&] {
        con.typeLine("a");
        con.type(" ");
        con.typeLine("b");
        con.type(" ");
    };
    bothRight();
    bool returned = false;
    run([&] {
        drill::runDrill(runtime, *store);
        returned = true;
    });
    EXPECT_TRUE(returned);
    EXPECT_EQ(scoreLine(), "");  // cleared at the end
    // Each question takes three reads, the letter, Enter and the continue key, so two questions
    // make six.
    EXPECT_EQ(con.all(Kind::KeyRead).size(), 6u);

    // The second run, to its end as well: its score lines count from zero again.
    bothRight();
    returned = false;
    run([&] {
        drill::runDrill(runtime, *store);
        returned = true;
    });
    EXPECT_TRUE(returned);
    EXPECT_EQ(scoreLine(), "");
    std::vector<std::string> scores;
    // The end of a run clears the score, so it is taken from the screens at which the continue
    // keys were read. The events of both runs are kept, which gives four lines in all.
    for (const auto* read : con.all(Kind::KeyRead))
        if (read->key.is(' ')) scores.push_back(testing_support::trimmedRow(read->screen, 13));
    const std::string one = "OUT OF  1 QUESTIONS, YOU HAVE CORRECTLY ANSWERED  1 OF THEM.";
    const std::string two = "OUT OF  2 QUESTIONS, YOU HAVE CORRECTLY ANSWERED  2 OF THEM.";
    EXPECT_EQ(scores, (std::vector<std::string>{one, two, one, two}));
}

TEST_F(DrillTest, ScoreAfterARunLeftWithE) {
    setPairs({{"a?", "a"}, {"b?", "b"}});
    con.typeLine("a");
    con.type(" ");
    con.typeLine("E");
    run([&] { drill::runDrill(runtime, *store); });
    con.typeLine("a");
    run([&] { drill::runDrill(runtime, *store); });
    // Had the counts of the run left with E been carried over, this would say 2 of 2.
    EXPECT_EQ(scoreLine(), "OUT OF  1 QUESTIONS, YOU HAVE CORRECTLY ANSWERED  1 OF THEM.");
}

TEST_F(DrillTest, ScoreCountsAskedAndCorrect) {
    setPairs({{"a?", "a"}, {"b?", "b"}, {"c?", "c"}});
    con.typeLine("a");
    con.type(" ");
    // Three misses use up the second question; the third blank answers the prompt after the final
    // miss and leads on to the last question, which is asked and counted as the third.
    for (int i = 0; i < 3; ++i) {
        con.typeLine("no");
        con.type(" ");
    }
    con.typeLine("C");
    drill();
    EXPECT_EQ(scoreLine(), "OUT OF  3 QUESTIONS, YOU HAVE CORRECTLY ANSWERED  2 OF THEM.");
    // Row 6 held the question's heading, so the screen was cleared before the praise was written.
    EXPECT_EQ(row(6), "");
}
