#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "term/charset.h"
#include "term/screen.h"
#include "term/vt.h"

namespace plat {

namespace detail {

// What one terminal cell (or the two columns of a 40-column cell) shows.
struct Drawn {
    static constexpr std::uint8_t NoColour = 0xFF;  // colour does not show: a blank on black
    // A blank in the terminal's own background, as erases leave it where the
    // terminal does not erase in the background set (no bce).
    static constexpr std::uint8_t OwnBackground = 0xFE;
    char32_t left = 0, right = 0;  // glyphs in the cell's terminal column(s); 0: not known
    std::uint8_t fg = NoColour;    // else the DOS colour
    bool operator==(const Drawn&) const = default;
};

// What the renderer knows the terminal shows.
struct Shown {
    static constexpr int Rows = TextScreen::Rows, Cols = TextScreen::MaxCols;
    std::array<Drawn, Rows * Cols> cells{};
    // The model rows the terminal rows were last drawn from; a row whose model
    // row is still the same needs no look at its cells.
    std::array<Cell, Rows * Cols> model{};
    std::array<bool, Rows> rowDrawn{};
    // The model row's revision that model row holds; 0 where not known.
    std::array<std::uint64_t, Rows> modelRevision{};
    bool valid = false;  // false: contents unknown, the next frame erases first
    int width = 0;       // the model width the cells were drawn for
    int curRow = 0, curCol = 0;  // 0: not known
    // The row whose last column was just written on a terminal whose wrap
    // waits (xenl): the next glyph goes to the start of the row below, and
    // the cursor shows in that last column. 0: none.
    int wrapRow = 0;
    // The terminal's attributes: a DOS colour on black (bright as bold where
    // the terminal has 8 colours), or one of these.
    static constexpr int SgrUnknown = -1;  // not known
    static constexpr int SgrBlank = -2;    // sgr0 and a black background
    int sgrFg = SgrUnknown;
    G0Set g0 = G0Set::Ascii;  // outside UTF-8, letters or line drawing
};

}  // namespace detail

// Turns the screen model into terminal output in the controls of the
// terminal's description: only the cells that changed since the last frame,
// with the cheapest cursor moves the terminal has, as few colour changes as
// it can, erasing instead of writing blanks where erases leave black, and
// scrolling rows 1-24 when the model scrolled. Assumes the set-up's autowrap
// off where the terminal can turn it off, and no output post-processing.
class Renderer {
public:
    static constexpr int TermRows = TextScreen::Rows;
    static constexpr int TermCols = 80;

    // The terminal drawn on (the plain set unless set); its contents become
    // unknown.
    void setTerminal(const vt::Terminal& terminal);
    const vt::Terminal& terminal() const { return terminal_; }
    // Appends what brings the terminal from its last frame to this screen.
    // One renderer draws one screen model.
    void render(const TextScreen& screen, std::string& out);
    // The terminal's contents are unknown: the next frame erases it first.
    void invalidate();
    // The terminal was just sent the description's clearAll(): blank (in
    // black where the terminal erases in the background set), cursor home.
    void screenErased();
    // Size of the real terminal; too small a terminal gets a notice instead.
    void setTerminalSize(int rows, int cols);
    bool terminalTooSmall() const { return termRows_ < TermRows || termCols_ < TermCols; }
    // How glyphs reach the terminal (UTF-8 unless set). Its table is shared
    // by every candidate frame; the G0 state it works on is in shown_.
    void setEncoder(GlyphEncoder encoder) { encoder_ = std::move(encoder); }

private:
    void drawNotice(std::string& out);
    bool drawnInPlace(const TextScreen& screen, std::string& out);
    void endFrame(const TextScreen& screen, std::string& out);

    enum class Cursor : std::uint8_t { Unknown, Hidden, Visible };

    detail::Shown shown_;
    std::uint64_t scrolls_ = 0;  // the model's scroll count at the last frame
    Cursor shownCursor_ = Cursor::Unknown;
    int termRows_ = TermRows, termCols_ = TermCols;
    bool noticeShown_ = false;
    GlyphEncoder encoder_;
    vt::Terminal terminal_ = vt::Terminal::plain();
};

// The ANSI colour number (0-7, bright 8-15) of a DOS colour 0-15.
int ansiColour(int dosColour);

}  // namespace plat
