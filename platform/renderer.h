#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/charset.h"
#include "platform/screen.h"

namespace plat {

// Turns the screen model into terminal output: only the cells that changed
// since the last frame, with cheap cursor moves and as few colour changes as
// it can. Assumes autowrap off and no output post-processing.
class Renderer {
public:
    static constexpr int TermRows = TextScreen::Rows;
    static constexpr int TermCols = 80;

    // Appends what brings the terminal from its last frame to this screen.
    void render(const TextScreen& screen, std::string& out);
    // The terminal's contents are unknown: the next frame draws everything.
    void invalidate();
    // Size of the real terminal; too small a terminal gets a notice instead.
    void setTerminalSize(int rows, int cols);
    bool terminalTooSmall() const { return termRows_ < TermRows || termCols_ < TermCols; }
    // How glyphs reach the terminal (UTF-8 unless set).
    void setEncoder(GlyphEncoder encoder) { encoder_ = std::move(encoder); }

private:
    struct Drawn {
        char32_t left = 0, right = 0;  // glyphs in the cell's terminal column(s)
        std::uint8_t fg = 0xFF;        // 0xFF: colour does not show (a blank)
        bool known = false;
        bool operator==(const Drawn&) const = default;
    };
    Drawn want(const TextScreen& screen, int row, int col) const;
    void moveTo(int row, int col, int cellCols, std::string& out);
    std::string gapText(int row, int col, int cellCols) const;
    void setColour(std::uint8_t fg, std::string& out);
    void drawNotice(std::string& out);

    std::array<Drawn, TermRows * TermCols> front_{};
    int frontWidth_ = 0;
    int curRow_ = 0, curCol_ = 0;  // 0: not known
    int sgrFg_ = -1;                // -1: attributes not known
    int shownCursor_ = -1;          // -1 unknown, 0 hidden, 1 shown
    int termRows_ = TermRows, termCols_ = TermCols;
    bool noticeShown_ = false;
    GlyphEncoder encoder_;
};


// ANSI SGR foreground number (30-37, 90-97) of a DOS colour 0-15.
int ansiForeground(int dosColour);

}  // namespace plat
