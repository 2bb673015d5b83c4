#pragma once
#include <string>
#include <string_view>

#include "printer/pitch.h"

namespace plat {

// What an Epson-compatible text printer makes of one job's bytes.
struct TextPrintout {
    std::string text;     // UTF-8; lines end in LF, pages in FF
    bool printed = false; // text, a line end or a page end: something to put on paper
    PrinterPitch pitch;   // in force at the first thing printed
    PrinterPitch after;   // in force when the job ends
};

// Reads code page 437 text with CR, LF and CR LF line ends and FF page ends;
// ESC P, ESC M, ESC g, SI (or ESC SI), DC2 and ESC @ set the pitch; every
// other ESC command is passed over whole and other control bytes print nothing.
TextPrintout interpretEpson(std::string_view bytes, PrinterPitch start);

}  // namespace plat
