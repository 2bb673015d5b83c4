// Draws the screen model on a real terminal: compares each cell with what the
// terminal shows and sends only the difference, with the cheapest cursor moves.
// It owns no terminal state beyond what it has drawn, and never reads keys.
#include "platform/renderer.h"

#include <string_view>

#include "platform/cp437.h"
#include "platform/too_small_notice.h"
#include "platform/vt.h"

namespace plat {

int ansiForeground(int dosColour) {
    // DOS colour bits are blue 1, green 2, red 4; ANSI's are red 1, green 2, blue 4.
    int rgb = ((dosColour & 1) << 2) | (dosColour & 2) | ((dosColour & 4) >> 2);
    // Colour 12 is 8 + 4: the red bit gives 1 and the bright bit 90, so the result is 91.
    return ((dosColour & 8) ? 90 : 30) + rgb;
}

void Renderer::invalidate() {
    // want() sets known in each cell it makes, so a cell marked unknown here can equal none of
    // them and is drawn again.
    for (auto& d : front_) d.known = false;
    curRow_ = curCol_ = 0;
    sgrFg_ = -1;
    shownCursor_ = -1;
    encoder_.forget();
}

void Renderer::setTerminalSize(int rows, int cols) {
    termRows_ = rows;
    termCols_ = cols;
}

Renderer::Drawn Renderer::want(const TextScreen& screen, int row, int col) const {
    const Cell& c = screen.cell(row, col);
    Drawn d;
    d.known = true;
    d.left = (c.ch == 0 || c.ch == 255) ? U' ' : cp437ToUnicode(c.ch);
    d.right = screen.width() == 40 ? rightHalfGlyph(c.ch) : 0;
    // A blank gets the colour 0xFF whatever the cell says, so a change of colour under a blank
    // sends nothing. At 40 columns both halves must be blank.
    bool blank = d.left == U' ' && (d.right == 0 || d.right == U' ');
    d.fg = blank ? 0xFF : c.fg;
    return d;
}

// Writing one unchanged letter again can take a single byte, less than an escape sequence. render
// goes from left to right, so the cells passed over already match the screen in front_. An empty
// result means that this way is not open.
std::string Renderer::gapText(int row, int col, int cellCols) const {
    // Unchanged cells up to col, written again, if the current colour suits them.
    if (curRow_ != row || curCol_ == 0 || curCol_ >= col || sgrFg_ == -1) return {};
    std::string text;
    for (int tc = curCol_; tc < col; tc += cellCols) {
        // At 40 columns a cell covers two terminal columns: column 5 belongs to the cell at index
        // 2. Rows are TermCols entries apart in front_ at either width.
        const Drawn& d = front_[(row - 1) * TermCols + (tc - 1) / cellCols];
        if (!d.known || (d.fg != 0xFF && d.fg != sgrFg_)) return {};
        if (!encoder_.appendWithoutSwitch(text, d.left)) return {};
        if (cellCols == 2 && !encoder_.appendWithoutSwitch(text, d.right)) return {};
        if (text.size() > 4) return {};
    }
    return text;
}

// Gathers the ways to reach the position that hold from where the cursor is, and keeps the
// shortest. On a tie the earlier one stays. With the row unknown only the absolute move is left.
void Renderer::moveTo(int row, int col, int cellCols, std::string& out) {
    if (row == curRow_ && col == curCol_) return;
    // Absolute position: always possible.
    std::string best = vt::cursorTo(row, col);
    auto consider = [&best](std::string s) {
        if (s.size() < best.size()) best = std::move(s);
    };
    if (curRow_ != 0) {
        // The carriage return makes the old column irrelevant, so this works even when curCol_ is
        // 0. From row 3 to row 5 it takes three bytes.
        if (col == 1 && row >= curRow_ && row - curRow_ <= 4)
            consider("\r" + std::string(row - curRow_, '\n'));
        if (curCol_ != 0 && row == curRow_) {
            // n is not 0 here, as a cursor already in place returned at the top.
            const int n = col - curCol_;
            if (n > 0) {
                consider(vt::cursorForward(n));
            } else {
                if (-n <= 3) consider(std::string(-n, '\b'));
                consider(vt::cursorBack(-n));
            }
        }
        // A bare newline goes down and keeps the column, as long as the terminal's output is not
        // post-processed.
        if (curCol_ == col && row > curRow_ && row - curRow_ <= 4)
            consider(std::string(row - curRow_, '\n'));
        std::string gap = gapText(row, col, cellCols);
        if (!gap.empty()) consider(std::move(gap));
    }
    out += best;
    curRow_ = row;
    curCol_ = col;
}

void Renderer::setColour(std::uint8_t fg, std::string& out) {
    if (fg == 0xFF) {
        // A blank goes out under any colour already set, and needs a sequence only when the
        // attributes are unknown. The -2 then means known, but no DOS colour, so the next visible
        // glyph still sends its own.
        if (sgrFg_ == -1) {
            out += vt::SgrBlank;
            sgrFg_ = -2;
        }
        return;
    }
    if (sgrFg_ == fg) return;
    out += vt::sgrColour(ansiForeground(fg), sgrFg_ == -1);
    sgrFg_ = fg;
}

void Renderer::drawNotice(std::string& out) {
    // The notice is not recorded in front_, so what was drawn before must be forgotten; render
    // clears the screen and invalidates again once the terminal is large enough.
    invalidate();
    out += vt::clearAll();
    out += vt::HideCursor;
    encoder_.endFrame(out);
    out += tooSmallNotice(termRows_, termCols_);
    noticeShown_ = true;
}

void Renderer::render(const TextScreen& screen, std::string& out) {
    if (terminalTooSmall()) {
        if (!noticeShown_) drawNotice(out);
        return;
    }
    if (noticeShown_) {
        out += vt::clearAll();
        invalidate();
        noticeShown_ = false;
    }
    const int width = screen.width();
    const int cellCols = TermCols / width;
    // At another width the same entry of front_ stands for another place on the terminal, so no
    // old cell can be compared.
    if (frontWidth_ != width) {
        invalidate();
        frontWidth_ = width;
    }
    auto emit = [&](const Drawn& d) {
        encoder_.append(out, d.left);
        if (cellCols == 2) encoder_.append(out, d.right);
    };
    for (int row = 1; row <= TermRows; ++row) {
        for (int col = 1; col <= width; ++col) {
            Drawn& shown = front_[(row - 1) * TermCols + (col - 1)];
            Drawn d = want(screen, row, col);
            if (shown == d) continue;
            const int tcol = (col - 1) * cellCols + 1;
            moveTo(row, tcol, cellCols, out);
            setColour(d.fg, out);
            emit(d);
            shown = d;
            // The last cell leads to 81 at either width, past the edge, so the column becomes
            // unknown and the next move cannot count from it.
            curCol_ = tcol + cellCols;
            if (curCol_ > TermCols) curCol_ = 0;  // autowrap off: the cursor stays put
        }
    }
    const bool visible = screen.cursorVisible();
    // This comes after the cells, since drawing leaves the cursor behind the last changed one. A
    // hidden cursor is not moved.
    if (visible) {
        int col = screen.cursorCol();
        moveTo(screen.cursorRow(), (col - 1) * cellCols + 1, cellCols, out);
    }
    if ((visible ? 1 : 0) != shownCursor_) {
        out += visible ? vt::ShowCursor : vt::HideCursor;
        shownCursor_ = visible ? 1 : 0;
    }
    encoder_.endFrame(out);
}

}  // namespace plat
