#pragma once

namespace plat {

// The pitch an Epson text printer is set to: a base pitch, and condensed
// print on top of it until DC2 turns it off.
struct PrinterPitch {
    int base = 10;  // characters per inch: 10 pica, 12 elite, 15
    bool condensed = false;

    // The characters per inch the printer prints at.
    int cpi() const { return condensed ? 17 : base; }
    bool operator==(const PrinterPitch&) const = default;
};

}  // namespace plat
