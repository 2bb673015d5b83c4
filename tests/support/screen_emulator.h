#pragma once
// A libvterm terminal (25 rows by 80 columns unless told) fed with what the
// renderer sends, in process, and the comparison of what it shows with the
// screen model. eightBit: a terminal in ISO 8859-1, where each byte from 0x80
// up is the character of that number (0x80-0x9F the C1 controls).
#include <vterm.h>

#include <memory>
#include <string>

#include "support/dos_colours.h"
#include "text/cp437.h"
#include "text/utf8.h"
#include "term/screen.h"
#include "term/vt.h"
#include "support/terminals.h"

namespace testing_support {

// The terminal a ScreenEmulator stands for.
struct EmulatedTerminal {
    bool eightBit = false;
    bool whiteBackground = false;  // the terminal's own background, with black text
    int rows = 25, cols = 80;
    const plat::vt::Terminal* terminal = nullptr;  // whose set-up it starts with; xterm's unless set
};

class ScreenEmulator {
public:
    explicit ScreenEmulator(EmulatedTerminal t = {})
        : vt_(vterm_new(t.rows, t.cols), vterm_free), eightBit_(t.eightBit),
          colours_((t.terminal != nullptr ? *t.terminal : xterm()).colours()),
          canHide_(!(t.terminal != nullptr ? *t.terminal : xterm()).fixed().civis.empty()),
          lastCellShown_(!(t.terminal != nullptr ? *t.terminal : xterm()).wrapsAlways() ||
                         (t.terminal != nullptr ? *t.terminal : xterm()).wrapWaits()) {
        vterm_set_utf8(vt_.get(), 1);
        screen_ = vterm_obtain_screen(vt_.get());
        callbacks_.settermprop = &ScreenEmulator::termProp;
        vterm_screen_set_callbacks(screen_, &callbacks_, this);
        if (t.whiteBackground) {
            VTermColor fg, bg;
            vterm_color_rgb(&fg, 0, 0, 0);
            vterm_color_rgb(&bg, 255, 255, 255);
            vterm_state_set_default_colors(vterm_obtain_state(vt_.get()), &fg, &bg);
        }
        vterm_screen_reset(screen_, 1);
        feed((t.terminal != nullptr ? *t.terminal : xterm()).setup());
    }
    ScreenEmulator(const ScreenEmulator&) = delete;
    ScreenEmulator& operator=(const ScreenEmulator&) = delete;

    void feed(const std::string& bytes) {
        std::string in;
        if (eightBit_) {
            for (char c : bytes) plat::appendUtf8(in, static_cast<unsigned char>(c));
        } else {
            in = bytes;
        }
        vterm_input_write(vt_.get(), in.data(), in.size());
    }

    VTermScreenCell cell(int row, int col) const {
        VTermScreenCell c{};
        vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &c);
        return c;
    }
    char32_t ch(int row, int col) const {
        const char32_t u = cell(row, col).chars[0];
        return u == 0 ? U' ' : u;
    }
    // The DOS colour of a cell's foreground, -1 when not one of the 16 palette
    // colours; on a terminal of 8 colours, bold makes one bright.
    int dosFg(int row, int col) const {
        const VTermScreenCell c = cell(row, col);
        VTermColor fg = c.fg;
        if (!VTERM_COLOR_IS_INDEXED(&fg) || fg.indexed.idx > 15) return -1;
        if (colours_ > 0 && colours_ < 16) return fg.indexed.idx > 7 ? -1 : dosColourOf(fg.indexed.idx) + (c.attrs.bold ? 8 : 0);
        return dosColourOf(fg.indexed.idx);
    }
    bool bgIsBlack(int row, int col) const {
        VTermColor c = cell(row, col).bg;
        return VTERM_COLOR_IS_INDEXED(&c) && c.indexed.idx == 0;
    }
    VTermPos cursor() const {
        VTermPos p{};
        vterm_state_get_cursorpos(vterm_obtain_state(vt_.get()), &p);
        return p;
    }
    bool cursorVisible() const { return cursorVisible_; }

    // The first way the terminal differs from the model: a cell's glyph (both
    // columns of a 40-column cell), a colour, a background that is not black,
    // the cursor's place or visibility. Empty when it shows the model. What
    // the terminal cannot show is not compared: colours on a terminal without
    // them, the cursor's visibility on one that cannot hide it, the last cell
    // where writing it would scroll.
    std::string firstDifference(const plat::TextScreen& s) const {
        const int cw = 80 / s.width();
        for (int r = 1; r <= 25; ++r) {
            for (int c = 1; c <= s.width(); ++c) {
                const plat::Cell& cell = s.cell(r, c);
                const int tc = (c - 1) * cw + 1;
                const std::string at = " at row " + std::to_string(r) + " col " + std::to_string(c);
                if (r == 25 && c == s.width() && !lastCellShown_) {
                    if (cw == 2 && ch(r, tc) != (cell.ch == ' ' || cell.ch == 0 || cell.ch == 255 ? U' ' : plat::cp437ToUnicode(cell.ch)))
                        return "glyph" + at;
                    continue;
                }
                const bool blank = cell.ch == ' ' || cell.ch == 0 || cell.ch == 255;
                if (ch(r, tc) != (blank ? U' ' : plat::cp437ToUnicode(cell.ch))) return "glyph" + at;
                if (cw == 2 && ch(r, tc + 1) != plat::rightHalfGlyph(cell.ch)) return "right half" + at;
                if (colours_ == 0) continue;  // no colours to compare
                if (!bgIsBlack(r, tc)) return "background" + at;
                if (!blank && dosFg(r, tc) != cell.fg) return "colour" + at;
            }
        }
        if (canHide_ && s.cursorVisible() != cursorVisible_) return "cursor visibility";
        if (s.cursorVisible() &&
            (cursor().row + 1 != s.cursorRow() || cursor().col + 1 != (s.cursorCol() - 1) * cw + 1))
            return "cursor place";
        return {};
    }

private:
    static int termProp(VTermProp prop, VTermValue* value, void* self) {
        if (prop == VTERM_PROP_CURSORVISIBLE) static_cast<ScreenEmulator*>(self)->cursorVisible_ = value->boolean;
        return 1;
    }

    std::unique_ptr<VTerm, void (*)(VTerm*)> vt_;
    VTermScreen* screen_;
    VTermScreenCallbacks callbacks_{};
    bool eightBit_;
    int colours_;  // of the terminal it stands for
    bool canHide_, lastCellShown_;
    bool cursorVisible_ = true;
};

}  // namespace testing_support
