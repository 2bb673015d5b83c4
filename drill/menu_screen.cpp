/*
 * Paints the main menu on an 80-column screen: frame, title, introduction, numbered choices and
 * finally the prompt. Text takes whichever colour was set last, so the drawing is grouped by
 * colour. The prompt is printed last, which leaves the cursor behind it for the input that
 * mainMenu reads next.
 */
#include <string>

#include "drill/state.h"
#include "runtime/text.h"

namespace drill {

namespace {

// Code page 437 codes of the double-line box characters.
constexpr std::uint8_t kTopLeft = 201, kHorizontal = 205, kTopRight = 187, kVertical = 186;
constexpr std::uint8_t kLeftTee = 204, kRightTee = 185, kTopTee = 203, kBottomTee = 202;
constexpr std::uint8_t kBottomLeft = 200, kBottomRight = 188;
constexpr std::uint8_t kArrowLeft = 17, kCornerUpLeft = 217;

// Two end characters around 78 fill characters make 80 columns, the full width drawMenu sets.
std::string bar(std::uint8_t left, std::uint8_t right) {
    return static_cast<char>(left) + rt::repeated(78, kHorizontal) + static_cast<char>(right);
}

void putAt(rt::Runtime& rt, int row, int col, const std::string& text) {
    rt.locate(row, col);
    rt.print(text);
}

struct Item {
    int row, col;
    const char* text;
};

// Left texts start at column 5 and must end before the divider at column 40; right texts start at
// 44 and must end before the border at 80.
constexpr Item kItems[] = {
    {7, 5, "1.  ENTER YOUR OWN NEW QUESTIONS"},
    {8, 5, "    AND ANSWERS FROM KEYBOARD"},
    {7, 44, "2.  LOAD AN EXISTING DATA FILE OF"},
    {8, 44, "    QUESTIONS AND ANSWERS FROM DISK"},
    {11, 5, "3.  RUN THE SAME QUESTIONS AGAIN"},
    {12, 5, "    (That are already in memory)"},
    {11, 44, "4.  SAVE CURRENT QUESTIONS AND"},
    {12, 44, "    ANSWERS TO FILE ON DISK"},
    {15, 5, "5.  PRINT Q&A's ON PRINTER"},
    {15, 44, "6.  READ DOCUMENTATION"},
    {18, 5, "7.  QUIT PROGRAM"},
};

constexpr const char* kIntroduction[] = {
    "You can enter your own Q's and A's or recall previous ones from",
    "a file. You can only store a file if there are Q's and A's already",
    "in memory. Select the number of the operation you wish.",
};

}  // namespace

void drawMenu(rt::Runtime& rt) {
    rt.setWidth(80);
    rt.setColour(12);
    rt.clear();

    const std::string vertical(1, static_cast<char>(kVertical));
    putAt(rt, 1, 1, bar(kTopLeft, kTopRight));
    for (int row = 2; row <= 22; ++row) {
        putAt(rt, row, 1, vertical);
        putAt(rt, row, 80, vertical);
    }
    // The tee bars go over the side bars already drawn on rows 6 and 21, so they must come after
    // that loop.
    putAt(rt, 6, 1, bar(kLeftTee, kRightTee));
    putAt(rt, 6, 40, std::string(1, static_cast<char>(kTopTee)));
    putAt(rt, 21, 1, bar(kLeftTee, kRightTee));
    for (int row = 7; row <= 20; ++row) putAt(rt, row, 40, vertical);
    putAt(rt, 21, 40, std::string(1, static_cast<char>(kBottomTee)));
    putAt(rt, 23, 1, bar(kBottomLeft, kBottomRight));

    const std::string title = "MNEMOVAR";
    // Centres the title over the top border: 8 characters give 40 - 4 = 36, so it covers columns
    // 36 to 43.
    const int titleCol =
        static_cast<int>(rt::roundNumber(40.0f - static_cast<float>(title.size()) * 0.5f));
    putAt(rt, 1, titleCol, title);

    rt.setColour(10, 0);
    for (int i = 0; i < 3; ++i) putAt(rt, 2 + i, 8, kIntroduction[i]);
    rt.setColour(14, 0);
    for (const Item& item : kItems) putAt(rt, item.row, item.col, item.text);

    rt.locate(22, 5);
    rt.setColour(11, 0);
    rt.print(std::string("    WHAT NUMBER DO YOU WISH TO RUN (Then press <ENTER ") +
             static_cast<char>(kArrowLeft) + static_cast<char>(kCornerUpLeft) + " > )");
}

}  // namespace drill
