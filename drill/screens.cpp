#include <cstdint>
#include <string>
#include <vector>

#include "drill/documentation_text.h"
#include "drill/operations.h"
#include "drill/version.h"
#include "runtime/text.h"

namespace drill {

namespace {

constexpr std::uint8_t kTopLeft = 201, kHorizontal = 205, kTopRight = 187, kVertical = 186;
constexpr std::uint8_t kBottomLeft = 200, kBottomRight = 188;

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
    const char bar = static_cast<char>(kVertical);
    return bar + inside + bar;
}

// The title screen in the order it is written; the outer box comes last, so
// that its bottom line replaces the side bars on row 21.
std::vector<TitleText> titleTexts() {
    const std::string bar(1, static_cast<char>(kVertical));
    std::vector<TitleText> texts = {
        {5, 19, 14, "ZEV"},
        {7, 8, 14, "KESTRAVONICAL -- PRESENTS ", true},
        {8, 8, 9, rt::repeated(26, kHorizontal)},
        {10, 9, 10, boxLine(kTopLeft, 21, kHorizontal, kTopRight), true},
        {11, 9, 10, boxed(" MNEMOVAR" + std::string(12, ' '))},
        {12, 9, 10, boxed(std::string(21, ' '))},
        {13, 9, 10, boxed("    Version " + std::string(kVersion) + "    ")},
        {14, 9, 10, boxLine(kBottomLeft, 21, kHorizontal, kBottomRight)},
        {16, 10, 10, "Questions and Answers"},
        {18, 9, 14, "for learners of any age"},
        {19, 4, 14, "Make your own quiz, then drill it"},
        {2, 2, 12, boxLine(kTopLeft, 35, kHorizontal, kTopRight)},
    };
    for (int row = 3; row <= 21; ++row) {
        texts.push_back({row, 2, 12, bar});
        texts.push_back({row, 38, 12, bar});
    }
    texts.push_back({21, 2, 12, boxLine(kBottomLeft, 35, kHorizontal, kBottomRight)});
    texts.push_back({23, 7, 9, "Press space bar to continue"});
    return texts;
}

void printLines(rt::Runtime& rt, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) rt.printLine(line);
}

}  // namespace

void titleScreen(rt::Runtime& rt) {
    rt.setWidth(40);
    rt.setColour(14, 0);
    rt.clear();
    for (const TitleText& t : titleTexts()) {
        rt.setColour(t.colour, 0);
        if (t.hidesCursor) {
            rt.locate(t.row, t.col, false);
        } else {
            rt.locate(t.row, t.col);
        }
        rt.print(t.text);
    }
    rt.waitKey();  // any key, not only the space bar
}

void showDocumentation(rt::Runtime& rt) {
    const DocumentationText& doc = documentationText();
    rt.clear();
    rt.printLine(doc.heading);
    rt.printLine();
    rt.printLine(doc.subheading);
    rt.printLine();
    printLines(rt, doc.blocks[0]);
    rt.printLine();
    printLines(rt, doc.blocks[1]);
    rt.printLine();
    waitForKey(rt);
    // Page 2 goes on from the end of the prompt and scrolls page 1 up.
    printLines(rt, doc.blocks[2]);
    rt.printLine();
    printLines(rt, doc.blocks[3]);
    rt.printLine();
    waitForKey(rt);
}

}  // namespace drill
