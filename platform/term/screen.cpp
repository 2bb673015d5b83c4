/*
 * Keeps a grid of coloured character cells with a cursor, written like a teletype. Text goes
 * through put, which wraps by way of newLine, and newLine scrolls at the row above the footer.
 * Each change to cells stamps its rows through rowsChanged, while revision_ tells a drawer that
 * something changed at all.
 */
#include "term/screen.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>

namespace plat {

namespace {

// Shared by every screen, so that a row's revision names its cells alone.
std::atomic<std::uint64_t> lastRowRevision{0};

}  // namespace

void TextScreen::rowsChanged(int first, int last) {
    for (int row = first; row <= last; ++row)
        rowRevisions_[static_cast<std::size_t>(row - 1)] = lastRowRevision.fetch_add(1, std::memory_order_relaxed) + 1;
}

TextScreen::TextScreen(int width) { setWidth(width); }

void TextScreen::setWidth(int width) {
    if (width != 40 && width != 80) throw std::invalid_argument("screen width must be 40 or 80");
    width_ = width;
    clear();
}

void TextScreen::clear() {
    cells_.fill(Cell{' ', colour_});
    continues_.fill(false);
    row_ = col_ = 1;
    parked_ = false;
    rowsChanged(1, Rows);
    ++revision_;
    ++clears_;
}

void TextScreen::locate(int row, int col) {
    if (row < 1 || row > Rows || col < 1 || col > width_)
        throw std::out_of_range("locate outside the screen");
    row_ = row;
    col_ = col;
    parked_ = false;
    ++revision_;
}

// Leaves revision_ to the callers of newLine, which raise it once the cursor has settled. The
// footer row stays put.
void TextScreen::scrollUp() {
    std::copy(cells_.begin() + MaxCols, cells_.begin() + (Rows - 1) * MaxCols, cells_.begin());
    std::fill(cells_.begin() + (Rows - 2) * MaxCols, cells_.begin() + (Rows - 1) * MaxCols,
              Cell{' ', 0});
    std::copy(continues_.begin() + 1, continues_.begin() + (Rows - 1), continues_.begin());
    continues_[Rows - 2] = false;
    rowsChanged(1, Rows - 1);
    ++scrolls_;
}

void TextScreen::newLine() {
    parked_ = false;
    col_ = 1;
    // From the footer the cursor goes to row 1 and nothing scrolls.
    if (row_ == Rows) {
        row_ = 1;
    } else if (row_ == Rows - 1) {
        scrollUp();
    } else {
        ++row_;
    }
}

// A full row parks the cursor on its last cell, and only the next character wraps: at width 80 the
// 81st lands in column 1 below, with continues_ set for that row. A lineEnd after 80 characters
// therefore leaves no empty row.
void TextScreen::put(std::uint8_t ch) {
    const bool wraps = parked_;
    if (wraps) {
        if (row_ == Rows) return;  // the footer row does not wrap
        newLine();
    }
    if (col_ == 1) continues_[static_cast<std::size_t>(row_ - 1)] = wraps;
    cells_[index(row_, col_)] = Cell{ch, colour_};
    rowsChanged(row_, row_);
    if (col_ == width_) {
        parked_ = true;
    } else {
        ++col_;
    }
    ++revision_;
}

void TextScreen::write(std::string_view cp437) {
    for (char c : cp437) put(static_cast<std::uint8_t>(c));
}

void TextScreen::lineEnd() {
    newLine();
    ++revision_;
}

void TextScreen::unput() {
    // A parked cursor still stands on the last character written, so it is blanked without
    // stepping back.
    if (parked_) {
        parked_ = false;
    } else if (col_ > 1) {
        --col_;
    } else if (row_ > 1) {
        --row_;
        col_ = width_;
    } else {
        return;
    }
    cells_[index(row_, col_)] = Cell{' ', colour_};
    rowsChanged(row_, row_);
    ++revision_;
}

std::string TextScreen::rowText(int row) const {
    std::string s;
    s.reserve(width_);
    for (int c = 1; c <= width_; ++c) s.push_back(static_cast<char>(cell(row, c).ch));
    return s;
}

}  // namespace plat
