#pragma once
// Every control sequence the programs send to a terminal, named after the
// control it is (ECMA-48 and DEC names). Nothing else writes escape bytes.
#include <string>
#include <string_view>

namespace plat::vt {

inline constexpr std::string_view Csi = "\x1b[";

// SGR 0: all attributes off, default colours.
inline constexpr std::string_view ResetAttributes = "\x1b[0m";
// CUP with no parameters: cursor to row 1, column 1.
inline constexpr std::string_view CursorHome = "\x1b[H";
// ED 2: erase the whole display.
inline constexpr std::string_view EraseScreen = "\x1b[2J";
// ED 0: erase from the cursor to the end of the display.
inline constexpr std::string_view EraseBelow = "\x1b[J";
// EL 0: erase from the cursor to the end of the line.
inline constexpr std::string_view EraseLineRight = "\x1b[K";
// DECSTBM with no parameters: the scroll region back to the whole screen
// (the cursor goes home).
inline constexpr std::string_view ResetScrollRegion = "\x1b[r";
// SGR 0;40: attributes off, black background, default foreground.
inline constexpr std::string_view SgrBlank = "\x1b[0;40m";
// DECTCEM set / reset: show or hide the cursor.
inline constexpr std::string_view ShowCursor = "\x1b[?25h";
inline constexpr std::string_view HideCursor = "\x1b[?25l";
// DECAWM set / reset: autowrap at the right margin on or off.
inline constexpr std::string_view AutowrapOn = "\x1b[?7h";
inline constexpr std::string_view AutowrapOff = "\x1b[?7l";
// SCS: designate the DEC Special Graphics set, or US ASCII, as G0.
inline constexpr std::string_view G0DecGraphics = "\x1b(0";
inline constexpr std::string_view G0Ascii = "\x1b(B";

// Attributes off on a black background, cursor home, display erased: the
// erase leaves black even where the terminal's own background is not.
inline std::string clearAll() {
    return std::string(SgrBlank) + std::string(CursorHome) + std::string(EraseScreen);
}
// What the screen is drawn in: no autowrap, then a clean display.
inline std::string setup() { return std::string(AutowrapOff) + clearAll(); }
// Undoes setup(): plain attributes, ASCII letters, a visible cursor, autowrap
// back on.
inline std::string restore() {
    return std::string(ResetAttributes) + std::string(G0Ascii) + std::string(ShowCursor) +
           std::string(AutowrapOn);
}

// CUP: cursor to row, column (1-based); the defaults 1 are left out.
inline std::string cursorTo(int row, int col) {
    std::string s(Csi);
    if (row != 1 || col != 1) {
        s += std::to_string(row);
        if (col != 1) s += ';' + std::to_string(col);
    }
    s += 'H';
    return s;
}
// CUF / CUB: cursor n columns forward or back; a count of 1 is left out.
inline std::string cursorForward(int n) {
    return std::string(Csi) + (n > 1 ? std::to_string(n) : "") + 'C';
}
inline std::string cursorBack(int n) {
    return std::string(Csi) + (n > 1 ? std::to_string(n) : "") + 'D';
}

// ECH: erase n characters from the cursor on; the cursor stays.
inline std::string eraseChars(int n) {
    return std::string(Csi) + (n > 1 ? std::to_string(n) : "") + 'X';
}
// DECSTBM: rows top to bottom scroll (the cursor goes home).
inline std::string setScrollRegion(int top, int bottom) {
    return std::string(Csi) + std::to_string(top) + ';' + std::to_string(bottom) + 'r';
}
// SU: the scroll region's contents move up n rows; blank rows come in below.
inline std::string scrollUp(int n) {
    return std::string(Csi) + (n > 1 ? std::to_string(n) : "") + 'S';
}
// SD: the scroll region's contents move down n rows; blank rows come in above.
inline std::string scrollDown(int n) {
    return std::string(Csi) + (n > 1 ? std::to_string(n) : "") + 'T';
}

// SGR foreground (30-37, 90-97), after attributes off and black background
// when the terminal's attributes are not known yet.
inline std::string sgrColour(int ansiFg, bool fromUnknown) {
    return std::string(fromUnknown ? "\x1b[0;40;" : "\x1b[") + std::to_string(ansiFg) + 'm';
}

}  // namespace plat::vt
