#pragma once
// Text from outside the program (file names, paths, another program's
// output, messages that hold them) made safe for where it is shown. Each
// destination has its own policy; nothing else decides what of such text
// may reach a message, the screen or a terminal.
#include <array>
#include <string>
#include <string_view>

namespace plat {

enum class SafeFor {
    // Inside an error message, whose what() ends at a NUL: NUL as "\0", the
    // rest as it is.
    ErrorMessage,
    // A note on standard error (a path, in the system's bytes): control
    // codes, DEL and C1 controls as '?', the rest as it is. The C1 controls
    // are those of the locale's character set (LC_CTYPE): in UTF-8,
    // U+0080-U+009F and raw bytes 0x80-0x9F outside a character; in any
    // other, every byte 0x80-0x9F.
    Note,
    // Code page 437 text on the program's screen: control codes (0-31, 127)
    // as '?'.
    Screen,
    // A file system name (UTF-8) on the screen: in code page 437, with '?'
    // for a character it has no form for, a byte that is not UTF-8 and a
    // control code.
    NameOnScreen,
    // Another program's standard error quoted in a message: its first
    // non-empty line, control bytes as blanks, trailing blanks dropped.
    QuotedOutput,
    // Code page 437 text for a report line on a UTF-8 terminal: control codes
    // in caret notation (ESC "^[", DEL "^?"), everything else as its glyph.
    ReportLine,
};

std::string safeText(std::string_view text, SafeFor where);

// For each code page 437 code, the byte that writes its glyph on a terminal
// in an 8-bit codeset, with no switch of character set.
using CodesetBytes = std::array<char, 256>;
// SafeFor::ReportLine on a terminal in an 8-bit codeset: control codes in
// caret notation, every other code as its byte in `codeset`.
std::string safeReportLine(std::string_view cp437, const CodesetBytes& codeset);

}  // namespace plat
