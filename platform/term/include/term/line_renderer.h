#pragma once
// The second renderer of the screen model: lines of text for a terminal that
// cannot place the cursor, a screen reader, a braille display or a pipe.
// Each call writes the text that changed since the last one, in reading
// order (term/reading_order.h): frames left out, blanks at both ends of a
// line dropped, colour not shown. A cleared screen starts a new block after
// an empty line; where the screen before it comes again with a change, its
// rows, on whatever row they now stand, are not written again. At a wait for input the text before the cursor
// comes last, without a line end, as the prompt the answer is typed after.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "term/charset.h"
#include "term/key.h"
#include "term/reading_order.h"
#include "term/screen.h"

namespace plat {

class LineRenderer {
public:
    // linesShown: a typed line appears in the output without the program
    // (a terminal's echo, an editor's buffer); otherwise the renderer writes
    // it after its prompt itself.
    explicit LineRenderer(bool linesShown = false, GlyphEncoder encoder = {})
        : linesShown_(linesShown), encoder_(std::move(encoder)) {}

    // At a wait for input: what changed, then the prompt.
    void atWait(const TextScreen& screen, std::string& out);
    // At a pause, a beep, a hand-off: what changed, in whole lines.
    void atPoint(const TextScreen& screen, std::string& out);
    // A typed line ends (its Enter is taken): the screen holds it after the
    // prompt of the last wait.
    void lineTyped(const TextScreen& screen, std::string& out);
    // A key taken at a wait appeared in the output without the program, as
    // an editor shows what is typed; lineEnded: with a line end, so that the
    // output goes on at the start of a line.
    void keyShown(const TextScreen& screen, Key key, bool lineEnded);
    // Ends the line the prompt left open, before anyone else writes.
    void endLine(std::string& out);

private:
    static int index(int row, int col) { return (row - 1) * TextScreen::MaxCols + (col - 1); }
    using Cells = std::array<std::uint8_t, TextScreen::Rows * TextScreen::MaxCols>;
    void follow(const TextScreen& screen);
    void render(const TextScreen& screen, bool wait, std::string& out);
    void writePiece(const TextScreen& screen, const Frames& frames, const TextPiece& piece, std::string& out);
    void writePrompt(const TextScreen& screen, const Frames& frames, const TextPiece& prompt, std::string& out);
    // Opens a line: ends the open one, then the empty line before a new block.
    void newLine(std::string& out);
    bool continuesAt(int row, int col) const;
    void append(std::string& out, std::string_view cp437);
    void takeAll(const TextScreen& screen);
    void keepMovedRows(const TextScreen& screen, const Frames& frames, bool wait);

    const bool linesShown_;
    GlyphEncoder encoder_;
    // The characters the output holds for each cell, as far as it is known.
    Cells shown_{};
    // What the output held of the screen before the last clear, until the
    // first frame after it.
    Cells before_{};
    bool cleared_ = false;
    std::uint64_t clears_ = 0, scrolls_ = 0;  // the model's counts when shown_ was taken
    bool written_ = false;   // any text yet
    bool newBlock_ = false;  // the screen was cleared since: an empty line comes first
    // The output's last line has no line end yet. Its end is at openRow,
    // openCol of the screen; openRow 0: not known, the next text starts a line.
    bool open_ = false;
    int openRow_ = 0, openCol_ = 0;
    int inputRow_ = 0, inputCol_ = 0;  // where a typed line starts on the screen
};

}  // namespace plat
