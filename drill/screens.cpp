#include <cstdint>
#include <string>
#include <vector>

#include "drill/documentation_text.h"
#include "drill/operations.h"
#include "drill/prompts.h"
#include "drill/version.h"
#include "runtime/text.h"

namespace drill {

namespace {

constexpr std::uint8_t TopLeft = 201, Horizontal = 205, TopRight = 187, Vertical = 186;
constexpr std::uint8_t BottomLeft = 200, BottomRight = 188;

// One text of the title screen, written at its place in its colour.
struct TitleText {
    int row, col, colour;
    std::string text;
    bool hidesCursor = false;
};

std::string boxLine(std::uint8_t left, int inner, std::uint8_t fill, std::uint8_t right) {
    return static_cast<char>(left) + rt::repeated(inner, fill) + static_cast<char>(right);
}

std::string boxed(const std::string& inside) {
    const char bar = static_cast<char>(Vertical);
    return bar + inside + bar;
}

// The title screen in the order it is written; the outer box comes last, so
// that its bottom line replaces the side bars on row 21.
std::vector<TitleText> titleTexts() {
    const std::string bar(1, static_cast<char>(Vertical));
    std::vector<TitleText> texts = {
        {5, 19, 14, "ZEV"},
        {7, 8, 14, "KESTRAVONICAL -- PRESENTS ", true},
        {8, 8, 9, rt::repeated(26, Horizontal)},
        {10, 9, 10, boxLine(TopLeft, 21, Horizontal, TopRight), true},
        {11, 9, 10, boxed(" MNEMOVAR" + std::string(12, ' '))},
        {12, 9, 10, boxed(std::string(21, ' '))},
        {13, 9, 10, boxed("    Version " + std::string(Version) + "    ")},
        {14, 9, 10, boxLine(BottomLeft, 21, Horizontal, BottomRight)},
        {16, 10, 10, "Questions and Answers"},
        {18, 9, 14, "for learners of any age"},
        {19, 4, 14, "Make your own quiz, then drill it"},
        {2, 2, 12, boxLine(TopLeft, 35, Horizontal, TopRight)},
    };
    for (int row = 3; row <= 21; ++row) {
        texts.push_back({row, 2, 12, bar});
        texts.push_back({row, 38, 12, bar});
    }
    texts.push_back({21, 2, 12, boxLine(BottomLeft, 35, Horizontal, BottomRight)});
    texts.push_back({23, 7, 9, "Press space bar to continue"});
    return texts;
}

void printLines(rt::Runtime& run, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) run.printLine(line);
}

}  // namespace

void titleScreen(rt::Runtime& run) {
    run.setWidth(40);
    run.setColour(14);
    run.clear();
    for (const TitleText& t : titleTexts()) {
        run.setColour(t.colour);
        if (t.hidesCursor) {
            run.locate(t.row, t.col, false);
        } else {
            run.locate(t.row, t.col);
        }
        run.print(t.text);
    }
    run.waitKey();  // any key, not only the space bar
}

void showDocumentation(rt::Runtime& run) {
    const DocumentationText& doc = documentationText();
    run.clear();
    run.printLine(doc.heading);
    run.printLine();
    run.printLine(doc.subheading);
    run.printLine();
    printLines(run, doc.blocks[0]);
    run.printLine();
    printLines(run, doc.blocks[1]);
    run.printLine();
    waitForKey(run);
    // Page 2 goes on from the end of the prompt and scrolls page 1 up.
    printLines(run, doc.blocks[2]);
    run.printLine();
    printLines(run, doc.blocks[3]);
    run.printLine();
    waitForKey(run);
}

}  // namespace drill
