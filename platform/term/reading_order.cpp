/*
 * Puts the text of a screen in the order a reader takes it, as pieces made of cell runs. Frames
 * first marks the box characters that connect to a neighbour; readingOrder then splits the rows
 * into stretches with the same vertical lines. A stretch with text in two or more columns goes
 * through readColumns. Other stretches go row by row through addRow, which joins continued rows
 * and cuts the text at the cursor into a prompt and the rest.
 */
#include "term/reading_order.h"

#include <bitset>
#include <utility>

namespace plat {

namespace {

constexpr int Rows = TextScreen::Rows;

enum : std::uint8_t { Up = 1, Down = 2, Left = 4, Right = 8 };

// The lines leaving each box character 179-218, from │ to ┌.
constexpr std::array<std::uint8_t, 40> BoxLines = {
    3,  7,  7,  7,  6,  6,  7,  3,  6,  5,   // │ ┤ ╡ ╢ ╖ ╕ ╣ ║ ╗ ╝
    5,  5,  6,  9,  13, 14, 11, 12, 15, 11,  // ╜ ╛ ┐ └ ┴ ┬ ├ ─ ┼ ╞
    11, 9,  10, 13, 14, 11, 12, 15, 13, 13,  // ╟ ╚ ╔ ╩ ╦ ╠ ═ ╬ ╧ ╨
    14, 14, 9,  9,  10, 10, 15, 15, 5,  10,  // ╤ ╥ ╙ ╘ ╒ ╓ ╫ ╪ ┘ ┌
};

// Codes outside the table have no lines. 196 reads entry 17, value 12, which is Left and Right.
std::uint8_t boxLines(std::uint8_t ch) { return ch >= 179 && ch <= 218 ? BoxLines[ch - 179] : 0; }

// The columns of a row where a frame's vertical line passes.
using Dividers = std::bitset<TextScreen::MaxCols + 1>;

using Segment = std::pair<int, int>;  // first and last column

bool hasText(const TextScreen& s, const Frames& f, int row, Segment seg) {
    for (int c = seg.first; c <= seg.second; ++c)
        if (f.isText(s, row, c)) return true;
    return false;
}

// A column counts only where the line passes right through the row. Corners and horizontal lines
// give none, so a frame's top edge falls in another stretch than its sides.
Dividers dividersOf(const TextScreen& s, const Frames& f, int row) {
    Dividers d;
    for (int c = 1; c <= s.width(); ++c) {
        const std::uint8_t lines = boxLines(s.cell(row, c).ch);
        if (f.at(row, c) && (lines & Up) && (lines & Down)) d.set(static_cast<std::size_t>(c));
    }
    return d;
}

// With width 80 and dividers at 1, 40 and 80 the result is 2-39 and 41-79; without dividers it is
// the one segment 1-80.
std::vector<Segment> segmentsOf(const Dividers& d, int width) {
    std::vector<Segment> segs;
    for (int c = 1; c <= width; ++c) {
        if (d.test(static_cast<std::size_t>(c))) continue;
        if (segs.empty() || d.test(static_cast<std::size_t>(c - 1)))
            segs.push_back({c, c});
        else
            segs.back().second = c;
    }
    return segs;
}

// Rows top..bottom of a region divided into columns: band by band (bands are
// parted by rows without text), each column of a band, each run of rows with
// text in it a paragraph.
void readColumns(const TextScreen& s, const Frames& f, int top, int bottom,
                 const std::vector<Segment>& segs, std::vector<TextPiece>& out) {
    auto rowHasText = [&](int row) {
        for (const Segment& seg : segs)
            if (hasText(s, f, row, seg)) return true;
        return false;
    };
    for (int band = top; band <= bottom;) {
        if (!rowHasText(band)) {
            ++band;
            continue;
        }
        int bandEnd = band;
        while (bandEnd < bottom && rowHasText(bandEnd + 1)) ++bandEnd;
        for (const Segment& seg : segs) {
            TextPiece piece{{}, true};
            // Goes one row past the band, so that a paragraph reaching the last row is stored as
            // well. A column with text in rows 3, 4 and 6 of the band 3-6 gives two paragraphs,
            // 3-4 and 6.
            for (int row = band; row <= bandEnd + 1; ++row) {
                if (row <= bandEnd && hasText(s, f, row, seg)) {
                    piece.runs.push_back({row, seg.first, seg.second});
                } else if (!piece.runs.empty()) {
                    out.push_back(std::move(piece));
                    piece = TextPiece{{}, true};
                }
            }
        }
        band = bandEnd + 1;
    }
}

}  // namespace

bool isBlankCell(std::uint8_t ch) { return ch == ' ' || ch == 0 || ch == 255; }

// A line is part of a frame only if the neighbouring cell has a line coming back to meet it, so a
// lone box character is not marked. Past the screen's edges the lambda gives 0, and nothing
// connects there.
Frames::Frames(const TextScreen& s) {
    const int width = s.width();
    auto lines = [&](int row, int col) -> std::uint8_t {
        if (row < 1 || row > Rows || col < 1 || col > width) return 0;
        return boxLines(s.cell(row, col).ch);
    };
    for (int row = 1; row <= Rows; ++row) {
        for (int col = 1; col <= width; ++col) {
            const std::uint8_t l = lines(row, col);
            frame_[index(row, col)] = ((l & Up) && (lines(row - 1, col) & Down)) ||
                                      ((l & Down) && (lines(row + 1, col) & Up)) ||
                                      ((l & Left) && (lines(row, col - 1) & Right)) ||
                                      ((l & Right) && (lines(row, col + 1) & Left));
        }
    }
}

ScreenText readingOrder(const TextScreen& s, const Frames& f, bool cutAtCursor) {
    ScreenText text;
    const int width = s.width();
    // Rows start at 1, so with 0 no row is cut.
    const int cutRow = cutAtCursor ? s.cursorRow() : 0;
    const int cutCol = s.cursorParked() ? width + 1 : s.cursorCol();
    std::array<Dividers, Rows + 1> dividers;
    for (int row = 1; row <= Rows; ++row) dividers[static_cast<std::size_t>(row)] = dividersOf(s, f, row);

    // The last piece takes the next row when the row's text runs on into it.
    bool joinable = false;
    auto addRow = [&](int row) {
        const bool cut = row == cutRow;
        if (cut) {
            text.prompt = TextPiece{};
            // A row that runs on from the one above takes that piece into the prompt, so a
            // question wrapped over two rows stays whole.
            if (joinable && s.continuesAbove(row)) {
                text.prompt = std::move(text.pieces.back());
                text.pieces.pop_back();
            }
            if (cutCol > 1) text.prompt->runs.push_back({row, 1, std::min(cutCol - 1, width)});
        }
        const int first = cut ? cutCol : 1;
        if (first > width || !hasText(s, f, row, {first, width})) {
            joinable = false;
            return;
        }
        if (joinable && !cut && s.continuesAbove(row))
            text.pieces.back().runs.push_back({row, 1, width});
        else
            text.pieces.push_back({{{row, first, width}}, false});
        // Text after the cursor is a piece by itself, which the next row must not join. While
        // joinable is true, pieces is not empty; the calls of back() rely on that.
        joinable = !cut;
    };

    for (int top = 1; top <= Rows;) {
        const Dividers& d = dividers[static_cast<std::size_t>(top)];
        int bottom = top;
        while (bottom < Rows && dividers[static_cast<std::size_t>(bottom + 1)] == d) ++bottom;
        const std::vector<Segment> segs = segmentsOf(d, width);
        int columnsWithText = 0;
        for (const Segment& seg : segs) {
            for (int row = top; row <= bottom; ++row) {
                if (hasText(s, f, row, seg)) {
                    ++columnsWithText;
                    break;
                }
            }
        }
        // A single column with text, as in a plain box, is read row by row over the full width.
        // Only that path makes a prompt: with the cursor among columns, prompt stays unset.
        if (columnsWithText >= 2) {
            readColumns(s, f, top, bottom, segs, text.pieces);
            joinable = false;
        } else {
            for (int row = top; row <= bottom; ++row) addRow(row);
        }
        top = bottom + 1;
    }
    return text;
}

}  // namespace plat
