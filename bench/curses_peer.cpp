// The benchmark's peer: an ncurses program that draws recorded screens, the
// first at once and one more for every key (the last key ends it), so that
// what ncurses sends for the same screens can be measured beside mnemovar. It runs under the same
// TERM, so ncurses reads the same terminfo entry: bright colours on a
// terminal of 8 come as bold, as the screens recorded them.
#include <curses.h>

#include <algorithm>
#include <clocale>
#include <cstdio>

#include "term_screen.h"

namespace {

// Colour pair for a palette foreground on black; pair 0 stays the default.
short pairFor(int fg) { return static_cast<short>(1 + (fg < 0 ? 7 : fg)); }

int cursorShown = -1;
bool coloured = false;

bool same(const bench::TermCell& a, const bench::TermCell& b) {
    return a.ch == b.ch && a.fg == b.fg && a.bg == b.bg && a.bold == b.bold;
}

// The cells that differ from the frame before (all of them the first time),
// as an ncurses program puts only what it changes: a key's echo is one cell.
void draw(const bench::Frame& f, const bench::Frame* before) {
    for (int r = 1; r <= bench::TermScreen::Rows; ++r) {
        for (int c = 1; c <= bench::TermScreen::Cols; ++c) {
            const bench::TermCell& cell = f.screen.at(r, c);
            if (before != nullptr && same(cell, before->screen.at(r, c))) continue;
            wchar_t text[2] = {static_cast<wchar_t>(cell.ch), 0};
            cchar_t cc;
            setcchar(&cc, text, cell.bold ? A_BOLD : A_NORMAL, coloured ? pairFor(cell.fg) : 0, nullptr);
            mvadd_wch(r - 1, c - 1, &cc);
        }
    }
    if (cursorShown != (f.screen.cursorVisible ? 1 : 0)) {
        cursorShown = f.screen.cursorVisible ? 1 : 0;
        curs_set(cursorShown);
    }
    move(f.screen.cursorRow - 1, f.screen.cursorCol - 1);
    for (int i = 0; i < f.bells; ++i) beep();
    refresh();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: curses_peer FRAMES\n");
        return 2;
    }
    bench::FrameReader frames(argv[1]);
    bench::Frame frame;
    if (!frames.next(frame)) {
        std::fprintf(stderr, "curses_peer: no frames in %s\n", argv[1]);
        return 2;
    }
    std::setlocale(LC_ALL, "");
    initscr();
    raw();
    noecho();
    nonl();
    idlok(stdscr, TRUE);  // lets ncurses scroll instead of drawing rows again
    coloured = has_colors();
    if (coloured) {
        start_color();
        use_default_colors();  // pair 0 is the terminal's own: the cheapest reset after each update
        for (int fg = 0; fg < std::min(COLORS, 16); ++fg) init_pair(pairFor(fg), static_cast<short>(fg), COLOR_BLACK);
    }
    // Two frames in memory, the next read when its key comes.
    draw(frame, nullptr);
    bench::Frame next;
    while (getch() != ERR && frames.next(next)) {
        draw(next, &frame);
        frame = next;
    }
    endwin();
    return 0;
}
