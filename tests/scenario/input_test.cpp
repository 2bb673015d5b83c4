/*
 * Tests the runtime's input calls on queued keys: inputLine with its editing, inputItem with its
 * prompt, and waitKey, which hands over single keys. The line returned is checked together with
 * its echo, since the screen has to agree with what was kept. The last test makes calls outside
 * the screen's limits and expects each to be refused with the same error.
 */
#include <gtest/gtest.h>

#include "runtime/errors.h"
#include "support/program_fixture.h"

using testing_support::ProgramTest;

namespace {

class InputTest : public ProgramTest {
protected:
    std::string line;
    // The result goes into the member because run takes a lambda without a result; line is set
    // only when inputLine returns, which takes an Enter among the queued keys.
    void readLine() {
        run([&] { line = runtime.inputLine(); });
    }
};

}  // namespace

TEST_F(InputTest, EchoesAtTheCursorAndEndsAtTheStartOfTheNextLine) {
    runtime.setColour(11);
    runtime.locate(5, 10);
    con.typeLine("abc");
    readLine();
    EXPECT_EQ(line, "abc");
    EXPECT_EQ(at(5, 10, 3), "abc");
    EXPECT_EQ(fg(5, 10), 11);
    EXPECT_EQ(screen().cursorRow(), 6);
    EXPECT_EQ(screen().cursorCol(), 1);
}

TEST_F(InputTest, EditingKeys) {
    struct Case {
        const char* what;
        std::vector<plat::Key> keys;
        std::string line;
    } cases[] = {
        {"backspace takes back", {plat::Key::character('a'), plat::Key::character('b'),
                                  plat::Key::character(8), plat::Key::character('c')}, "ac"},
        {"backspace on an empty line", {plat::Key::character(8), plat::Key::character('x')}, "x"},
        {"escape clears the line", {plat::Key::character('a'), plat::Key::character(27),
                                    plat::Key::character('b')}, "b"},
        {"extended keys are not text", {plat::Key::character('a'), plat::Key::extended(plat::scan::Up),
                                        plat::Key::extended(plat::scan::F1)}, "a"},
        {"other control keys are not text", {plat::Key::character(1), plat::Key::character(9),
                                             plat::Key::character('z')}, "z"},
        {"graphic characters are", {plat::Key::character(130), plat::Key::character(219)}, "\x82\xDB"},
    };
    // Each case starts on a fresh screen, so its echo stands alone on row 1.
    for (const Case& c : cases) {
        testing_support::ProgramHarness h;
        for (const plat::Key& k : c.keys) h.con.press(k);
        // Enter ends the line and is not part of it.
        h.con.press(plat::Key::character(13));
        std::string got;
        h.run([&] { got = h.runtime.inputLine(); });
        EXPECT_EQ(got, c.line) << c.what;
        EXPECT_EQ(h.row(1), c.line) << c.what;  // what shows is what was kept
    }
}

// From column 79, a and b fill the row and c wraps to row 4, column 1. The two backspaces take
// back c and then b, so Z has to land in column 80 of row 3, and row 4 must be blank again.
TEST_F(InputTest, BackspaceAcrossAWrappedRow) {
    runtime.locate(3, 79);
    con.type("abc");
    con.press(plat::Key::character(8));
    con.press(plat::Key::character(8));
    con.typeLine("Z");
    readLine();
    EXPECT_EQ(line, "aZ");
    EXPECT_EQ(at(3, 79, 2), "aZ");
    EXPECT_EQ(ch(4, 1), ' ');
}

// y and z come after the line is full: each is dropped with a beep of its own. The Enter from the
// empty typeLine is still accepted.
TEST_F(InputTest, LongestLineIs255AndAKeyPastItBeeps) {
    con.type(std::string(255, 'x'));
    con.type("yz");
    con.typeLine("");
    readLine();
    EXPECT_EQ(line, std::string(255, 'x'));
    EXPECT_EQ(con.count(Kind::Beep), 2);
}

// The echo shows three blanks after the question mark: one from the prompt and two that were
// typed. The item loses those outer blanks, keeps the comma inside the quotes and ends at the
// closing quote, so c is not in it.
TEST_F(InputTest, ItemShowsThePromptAndAQuestionMark) {
    con.typeLine("  \"a, b\" c");
    std::string item;
    run([&] { item = runtime.inputItem("NAME"); });
    EXPECT_EQ(item, "a, b");
    EXPECT_EQ(row(1), "NAME?   \"a, b\" c");
}

TEST_F(InputTest, KeysComeAsTheKeyboardGaveThemWithTheirDosText) {
    con.press(plat::Key::extended(plat::scan::Up));
    con.type("q");
    const plat::Key up = runtime.waitKey();
    EXPECT_EQ(up, plat::Key::extended(plat::scan::Up));
    // The length is given because the text starts with a NUL, which would otherwise end the string
    // at once.
    EXPECT_EQ(up.text(), std::string("\0H", 2));
    EXPECT_EQ(runtime.waitKey().text(), "q");
}

TEST_F(InputTest, ServicesRefuseWhatTheScreenCannotDo) {
    struct Case {
        const char* what;
        std::function<void(rt::Runtime&)> call;
    } cases[] = {
        {"width 60", [](rt::Runtime& r) { r.setWidth(60); }},
        {"row 26", [](rt::Runtime& r) { r.locate(26, 1); }},
        {"column 81", [](rt::Runtime& r) { r.locate(1, 81); }},
        {"colour 32", [](rt::Runtime& r) { r.setColour(32); }},
        {"colour -1", [](rt::Runtime& r) { r.setColour(-1); }},
    };
    for (const Case& c : cases) {
        // Stays 0 when the call throws nothing, so a value wrongly accepted fails the comparison
        // below.
        int number = 0;
        try {
            c.call(runtime);
        } catch (const rt::RuntimeError& e) {
            number = e.number();
        }
        EXPECT_EQ(number, rt::err::IllegalFunctionCall) << c.what;
    }
}
