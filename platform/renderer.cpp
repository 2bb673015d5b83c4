#include "platform/renderer.h"

#include <string_view>

#include "platform/cp437.h"

namespace plat {

namespace {

void appendNumber(std::string& out, int n) { out += std::to_string(n); }


}  // namespace

int ansiForeground(int dosColour) {
    // DOS colour bits are blue 1, green 2, red 4; ANSI's are red 1, green 2, blue 4.
    int rgb = ((dosColour & 1) << 2) | (dosColour & 2) | ((dosColour & 4) >> 2);
    return ((dosColour & 8) ? 90 : 30) + rgb;
}

const char* Renderer::setupSequence() { return "\x1b[?7l\x1b[0m\x1b[H\x1b[2J"; }

const char* Renderer::restoreSequence() { return "\x1b[0m\x1b[?25h\x1b[?7h"; }

void Renderer::invalidate() {
    for (auto& d : front_) d.known = false;
    curRow_ = curCol_ = 0;
    sgrFg_ = -1;
    shownCursor_ = -1;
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
    bool blank = d.left == U' ' && (d.right == 0 || d.right == U' ');
    d.fg = blank ? 0xFF : c.fg;
    return d;
}

std::string Renderer::gapText(int row, int col, int cellCols) const {
    // Unchanged cells up to col, written again, if the current colour suits them.
    if (curRow_ != row || curCol_ == 0 || curCol_ >= col || sgrFg_ == -1) return {};
    std::string text;
    for (int tc = curCol_; tc < col; tc += cellCols) {
        const Drawn& d = front_[(row - 1) * TermCols + (tc - 1) / cellCols];
        if (!d.known || (d.fg != 0xFF && d.fg != sgrFg_)) return {};
        appendUtf8(text, d.left);
        if (cellCols == 2) appendUtf8(text, d.right);
        if (text.size() > 4) return {};
    }
    return text;
}

void Renderer::moveTo(int row, int col, int cellCols, std::string& out) {
    if (row == curRow_ && col == curCol_) return;
    // Absolute position: always possible.
    std::string best = "\x1b[";
    if (row != 1 || col != 1) {
        appendNumber(best, row);
        if (col != 1) {
            best += ';';
            appendNumber(best, col);
        }
    }
    best += 'H';
    auto consider = [&best](std::string s) {
        if (s.size() < best.size()) best = std::move(s);
    };
    if (curRow_ != 0) {
        if (col == 1 && row >= curRow_ && row - curRow_ <= 4)
            consider("\r" + std::string(row - curRow_, '\n'));
        if (curCol_ != 0 && row == curRow_) {
            int n = col - curCol_;
            std::string s = "\x1b[";
            if (n > 0) {
                if (n > 1) appendNumber(s, n);
                consider(s + 'C');
            } else {
                if (-n <= 3) consider(std::string(-n, '\b'));
                if (-n > 1) appendNumber(s, -n);
                consider(s + 'D');
            }
        }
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
        if (sgrFg_ == -1) {
            out += "\x1b[0;40m";
            sgrFg_ = -2;
        }
        return;
    }
    if (sgrFg_ == fg) return;
    out += sgrFg_ == -1 ? "\x1b[0;40;" : "\x1b[";
    appendNumber(out, ansiForeground(fg));
    out += 'm';
    sgrFg_ = fg;
}

void Renderer::drawNotice(std::string& out) {
    invalidate();
    out += "\x1b[0m\x1b[H\x1b[2J\x1b[?25l";
    out += "Please make this terminal at least 80 columns by 25 rows.";
    noticeShown_ = true;
}

void Renderer::render(const TextScreen& screen, std::string& out) {
    if (terminalTooSmall()) {
        if (!noticeShown_) drawNotice(out);
        return;
    }
    if (noticeShown_) {
        out += "\x1b[0m\x1b[H\x1b[2J";
        invalidate();
        noticeShown_ = false;
    }
    const int width = screen.width();
    const int cellCols = TermCols / width;
    if (frontWidth_ != width) {
        invalidate();
        frontWidth_ = width;
    }
    auto emit = [&](const Drawn& d) {
        appendUtf8(out, d.left);
        if (cellCols == 2) appendUtf8(out, d.right);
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
            curCol_ = tcol + cellCols;
            if (curCol_ > TermCols) curCol_ = 0;  // autowrap off: the cursor stays put
        }
    }
    const bool visible = screen.cursorVisible();
    if (visible) {
        int col = screen.cursorCol();
        moveTo(screen.cursorRow(), (col - 1) * cellCols + 1, cellCols, out);
    }
    if ((visible ? 1 : 0) != shownCursor_) {
        out += visible ? "\x1b[?25h" : "\x1b[?25l";
        shownCursor_ = visible ? 1 : 0;
    }
}

}  // namespace plat
