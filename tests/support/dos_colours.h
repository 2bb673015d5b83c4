#pragma once
// The 16 DOS colours and a terminal's palette number them with the red and
// blue bits the other way round (DOS 1 is blue and 4 red, ANSI 1 red and 4
// blue); green and intensity are the same bits. The swap is its own inverse.

namespace testing_support {

constexpr int swapRedAndBlue(int colour) {
    return (colour & 8) | ((colour & 1) << 2) | (colour & 2) | ((colour & 4) >> 2);
}

// The palette index a terminal shows for a DOS colour (0-15).
constexpr int paletteOf(int dos) { return swapRedAndBlue(dos); }
// The DOS colour of a palette index (0-15).
constexpr int dosColourOf(int palette) { return swapRedAndBlue(palette); }

}  // namespace testing_support
