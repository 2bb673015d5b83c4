#pragma once
// A terminal screen as the emulator shows it (80 x 25 cells, the cursor) and
// the file of recorded screens that the ncurses peer draws again.
#include <array>
#include <cstdio>
#include <type_traits>
#include <fstream>
#include <string>
#include <vector>

namespace bench {

struct TermCell {
    char32_t ch = U' ';
    int fg = -1, bg = -1;  // palette index, -1 the terminal's default
    bool bold = false;
    // What a user sees: a blank's foreground does not show.
    bool looksLike(const TermCell& o) const {
        return ch == o.ch && bg == o.bg && (ch == U' ' || (fg == o.fg && bold == o.bold));
    }
};

struct TermScreen {
    static constexpr int Rows = 25, Cols = 80;
    std::array<TermCell, Rows * Cols> cells{};
    int cursorRow = 1, cursorCol = 1;
    bool cursorVisible = true;
    const TermCell& at(int row, int col) const { return cells[(row - 1) * Cols + (col - 1)]; }
    TermCell& at(int row, int col) { return cells[(row - 1) * Cols + (col - 1)]; }
    bool looksLike(const TermScreen& o) const {
        for (int i = 0; i < Rows * Cols; ++i)
            if (!cells[i].looksLike(o.cells[i])) return false;
        return cursorVisible == o.cursorVisible &&
               (!cursorVisible || (cursorRow == o.cursorRow && cursorCol == o.cursorCol));
    }
};

// One screen to draw and whether it rings the bell.
struct Frame {
    TermScreen screen;
    int bells = 0;
};
static_assert(std::is_trivially_copyable_v<Frame>);

// The frames as the one program that writes and reads them lays them out in
// memory: the peer reads one frame, in one read, for each key.
inline void saveFrames(const std::string& path, const std::vector<Frame>& frames) {
    std::ofstream out(path, std::ios::binary);
    for (const Frame& f : frames) out.write(reinterpret_cast<const char*>(&f), sizeof f);
}

// C's stdio, so that the peer needs no more of the C++ library than ncurses
// does of C's: its memory is ncurses' own.
class FrameReader {
public:
    explicit FrameReader(const char* path) : in_(std::fopen(path, "rb")) {}
    ~FrameReader() {
        if (in_ != nullptr) std::fclose(in_);
    }
    FrameReader(const FrameReader&) = delete;
    FrameReader& operator=(const FrameReader&) = delete;
    bool next(Frame& f) { return in_ != nullptr && std::fread(&f, sizeof f, 1, in_) == 1; }

private:
    std::FILE* in_;
};

}  // namespace bench
