#include "term/line_renderer.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "text/cp437.h"

namespace plat {

namespace {

constexpr int Rows = TextScreen::Rows;
using Cells = std::array<std::uint8_t, Rows * TextScreen::MaxCols>;  // a character for each cell

struct Place {
    int row, col;
};

// Lists the cells run by run, so an index into the result means the same cell in newTextFrom,
// continuation and textOf.
std::vector<Place> placesOf(const std::vector<CellRun>& runs) {
    std::vector<Place> places;
    for (const CellRun& run : runs)
        for (int col = run.first; col <= run.last; ++col) places.push_back({run.row, col});
    return places;
}

// The characters of the cells from `from` on, frames as blanks.
std::string textOf(const TextScreen& s, const Frames& f, const std::vector<Place>& places, std::size_t from = 0) {
    std::string text;
    for (std::size_t i = from; i < places.size(); ++i) {
        const Place p = places[i];
        text += f.at(p.row, p.col) ? ' ' : static_cast<char>(s.cell(p.row, p.col).ch);
    }
    return text;
}

std::uint8_t shownAt(const Cells& shown, Place p) {
    return shown[static_cast<std::size_t>((p.row - 1) * TextScreen::MaxCols + (p.col - 1))];
}

// Compares character codes alone, so a new colour is no change here.
bool changedText(const TextScreen& s, const Frames& f, const Cells& shown,
                 Place p) {
    return f.isText(s, p.row, p.col) && s.cell(p.row, p.col).ch != shownAt(shown, p);
}

// Where the new text of a line starts: after the text the output already
// holds of it, when that is unchanged; else at its start.
std::size_t newTextFrom(const TextScreen& s, const Frames& f,
                        const Cells& shown,
                        const std::vector<Place>& places) {
    // One past the last cell shown with text. With "Name:" shown and "Name: Bob" on the screen
    // this is 5, and what follows the colon is new; with "Game: Bob" the first cell differs and
    // the result is 0.
    std::size_t shownEnd = 0;
    for (std::size_t i = 0; i < places.size(); ++i)
        if (!isBlankCell(shownAt(shown, places[i])) && !f.at(places[i].row, places[i].col)) shownEnd = i + 1;
    for (std::size_t i = 0; i < shownEnd; ++i)
        if (changedText(s, f, shown, places[i])) return 0;
    return shownEnd;
}

// Where among the new cells of a line (from `from` on) the open line ends,
// at `end` (row 0: none), when text starts there after nothing but blanks:
// the text goes on that line.
std::optional<std::size_t> continuation(const TextScreen& s, const Frames& f, const std::vector<Place>& places,
                                        std::size_t from, Place end) {
    // Rows count from 1, so an end row of 0 matches no cell and the search finds nothing.
    for (std::size_t i = from; i < places.size(); ++i) {
        const Place p = places[i];
        if (p.row == end.row && p.col == end.col) return f.isText(s, p.row, p.col) ? std::optional(i) : std::nullopt;
        if (f.isText(s, p.row, p.col)) return std::nullopt;
    }
    return std::nullopt;
}

std::string_view trimmedLeft(std::string_view s) {
    while (!s.empty() && isBlankCell(static_cast<std::uint8_t>(s.front()))) s.remove_prefix(1);
    return s;
}

std::string_view trimmedRight(std::string_view s) {
    while (!s.empty() && isBlankCell(static_cast<std::uint8_t>(s.back()))) s.remove_suffix(1);
    return s;
}

}  // namespace

void LineRenderer::follow(const TextScreen& s) {
    if (s.clears() != clears_) {
        before_ = shown_;
        cleared_ = true;
        shown_.fill(' ');
        clears_ = s.clears();
        scrolls_ = s.scrolls();
        newBlock_ = written_;
        openRow_ = 0;
        inputRow_ = inputCol_ = 1;
        return;
    }
    if (s.scrolls() == scrolls_) return;
    const int n = static_cast<int>(std::min<std::uint64_t>(s.scrolls() - scrolls_, Rows - 1));
    scrolls_ = s.scrolls();
    // Rows 1-24 moved up n rows, blank ones coming in below; the footer row stays.
    std::copy(shown_.begin() + index(1 + n, 1), shown_.begin() + index(Rows, 1), shown_.begin());
    std::fill(shown_.begin() + index(Rows - n, 1), shown_.begin() + index(Rows, 1), ' ');
    if (openRow_ < Rows) openRow_ = std::max(openRow_ - n, 0);
    if (inputRow_ < Rows && inputRow_ - n < 1) {
        inputRow_ = inputCol_ = 1;
    } else if (inputRow_ < Rows) {
        inputRow_ -= n;
    }
}

// A screen drawn again after a clear with a line more or a line changed:
// the rows the output held before it, wherever they stand now, count as
// shown, so that only what changed is written. A screen whose text comes
// again just as it was (frames aside) is shown anew. The prompt's row at a wait is written all the same,
// as the answer is typed after it.
void LineRenderer::keepMovedRows(const TextScreen& s, const Frames& f, bool wait) {
    if (!cleared_) return;
    cleared_ = false;
    const int width = s.width();
    std::array<int, Rows + 1> from{};  // the row before the clear each row was on, 0: none
    bool changed = false;
    for (int row = 1; row <= Rows; ++row) {
        if (wait && row == s.cursorRow()) continue;
        bool text = false;
        for (int col = 1; col <= width && !text; ++col) text = f.isText(s, row, col);
        if (!text) continue;  // frames and blanks are not read
        const Cell* cells = s.rowCells(row);
        for (int was = 1; was <= Rows && from[row] == 0; ++was)
            if (std::equal(cells, cells + width, before_.begin() + index(was, 1),
                           [](const Cell& c, std::uint8_t ch) { return c.ch == ch; }))
                from[row] = was;
        changed = changed || from[row] == 0;
    }
    if (!changed) return;
    for (int row = 1; row <= Rows; ++row)
        if (from[row] != 0)
            std::copy(before_.begin() + index(from[row], 1), before_.begin() + index(from[row], 1) + width,
                      shown_.begin() + index(row, 1));
}

void LineRenderer::takeAll(const TextScreen& s) {
    for (int row = 1; row <= Rows; ++row)
        for (int col = 1; col <= s.width(); ++col) shown_[index(row, col)] = s.cell(row, col).ch;
}

void LineRenderer::append(std::string& out, std::string_view cp437) {
    for (char c : cp437) {
        const auto code = static_cast<std::uint8_t>(c);
        // No set is ever switched: a glyph the codeset lacks is its ASCII stand-in.
        if (!encoder_.appendWithoutSwitch(out, cp437ToUnicode(code), G0Set::Ascii)) out += asciiFallback(code);
    }
}

void LineRenderer::newLine(std::string& out) {
    // The open line is ended first, so that the second line break makes an empty line instead of
    // just closing the old one.
    endLine(out);
    if (newBlock_) out += '\n';
    newBlock_ = false;
    written_ = true;
}

void LineRenderer::endLine(std::string& out) {
    if (open_) out += '\n';
    open_ = false;
}

bool LineRenderer::continuesAt(int row, int col) const {
    return open_ && openRow_ != 0 && openRow_ == row && openCol_ == col;
}

void LineRenderer::writePiece(const TextScreen& s, const Frames& f, const TextPiece& piece, std::string& out) {
    const std::vector<Place> places = placesOf(piece.runs);
    const bool changed =
        std::any_of(places.begin(), places.end(), [&](Place p) { return changedText(s, f, shown_, p); });
    if (!changed) return;
    // A paragraph is written whole even when one cell of it changed: its rows are trimmed and
    // joined by single spaces.
    if (piece.paragraph) {
        std::string line;
        for (const CellRun& run : piece.runs) {
            // Needs a named string, because part is a view into it and is used in later
            // statements.
            const std::string rowText = textOf(s, f, placesOf({run}));
            const std::string_view part = trimmedRight(trimmedLeft(rowText));
            if (!line.empty() && !part.empty()) line += ' ';
            line += part;
        }
        newLine(out);
        append(out, line);
    } else {
        // Other text goes out from its first new cell, on the open line if it starts right where
        // that line ended.
        const std::size_t from = newTextFrom(s, f, shown_, places);
        if (const auto at = continuation(s, f, places, from, {open_ ? openRow_ : 0, openCol_})) {
            append(out, trimmedRight(textOf(s, f, places, *at)));
        } else {
            newLine(out);
            append(out, trimmedRight(trimmedLeft(textOf(s, f, places, from))));
        }
    }
    out += '\n';
    open_ = false;
}

void LineRenderer::writePrompt(const TextScreen& s, const Frames& f, const TextPiece& prompt, std::string& out) {
    const std::vector<Place> places = placesOf(prompt.runs);
    if (places.empty()) return;
    const std::size_t from = newTextFrom(s, f, shown_, places);
    const bool anyText = std::any_of(places.begin() + static_cast<std::ptrdiff_t>(from), places.end(),
                                     [&](Place p) { return f.isText(s, p.row, p.col); });
    // Without new text an open line stays as it was, so waiting twice at an unchanged prompt
    // writes it once.
    if (!anyText) return;
    // The blanks up to the cursor stay: the answer is typed after them.
    if (const auto at = continuation(s, f, places, from, {open_ ? openRow_ : 0, openCol_})) {
        append(out, textOf(s, f, places, *at));
    } else {
        newLine(out);
        append(out, trimmedLeft(textOf(s, f, places, from)));
    }
    open_ = true;
    openRow_ = places.back().row;
    // One past the width when the prompt fills its row; keyShown checks for that before it stores
    // a character.
    openCol_ = places.back().col + 1;
}

void LineRenderer::render(const TextScreen& s, bool wait, std::string& out) {
    follow(s);
    const Frames frames(s);
    keepMovedRows(s, frames, wait);
    const ScreenText text = readingOrder(s, frames, wait);
    for (const TextPiece& piece : text.pieces) writePiece(s, frames, piece, out);
    if (wait) {
        if (text.prompt) writePrompt(s, frames, *text.prompt, out);
        inputRow_ = s.cursorRow();
        inputCol_ = s.cursorParked() ? s.width() + 1 : s.cursorCol();
    }
    takeAll(s);
}

void LineRenderer::atWait(const TextScreen& s, std::string& out) { render(s, true, out); }

void LineRenderer::atPoint(const TextScreen& s, std::string& out) { render(s, false, out); }

void LineRenderer::lineTyped(const TextScreen& s, std::string& out) {
    // The screen may have scrolled since the input started; this moves inputRow_ along before the
    // cells are read.
    follow(s);
    if (!linesShown_) {
        // The typed text runs from where the line started to the cursor.
        std::string typed;
        const int endRow = s.cursorRow();
        const int endCol = s.cursorParked() ? s.width() + 1 : s.cursorCol();
        // The cursor's own cell is left out. At width 80, from row 5 column 79 to a cursor at row
        // 6 column 3, this reads columns 79 and 80, then 1 and 2 of the next row.
        for (int row = inputRow_, col = inputCol_; row < endRow || (row == endRow && col < endCol);) {
            if (col > s.width()) {
                if (row >= Rows) break;
                ++row;
                col = 1;
                continue;
            }
            typed += static_cast<char>(s.cell(row, col++).ch);
        }
        // Unless the open line ends exactly where the input started, the typed text gets a line of
        // its own.
        if (!continuesAt(inputRow_, inputCol_)) newLine(out);
        append(out, trimmedRight(typed));
        out += '\n';
    }
    open_ = false;
    takeAll(s);
}

void LineRenderer::keyShown(const TextScreen& s, Key key, bool lineEnded) {
    // A character typed shows where the prompt ends.
    const bool placed = key.isChar() && key.code >= 32 && key.code != 127 && open_ && openRow_ != 0 &&
                        openCol_ <= s.width();
    // Recorded as shown, so the next render finds this cell unchanged and goes on after it.
    if (placed) shown_[index(openRow_, openCol_)] = key.code;
    if (lineEnded) {
        open_ = false;
    } else if (placed) {
        ++openCol_;
    } else {
        open_ = true;
        openRow_ = 0;  // somewhere on the line: the next text starts a line of its own
    }
}

}  // namespace plat
