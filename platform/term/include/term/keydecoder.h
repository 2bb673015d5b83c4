#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "term/charset.h"
#include "term/key.h"
#include "text/utf8.h"

namespace plat {

// A decoded key, or a character the DOS keyboard could not have typed
// (no code page 437 form, or broken UTF-8): the caller beeps.
struct KeyEvent {
    enum class Kind { Key, Refused };
    Kind kind;
    Key key;
    friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

// Turns the bytes a terminal sends into DOS keys. Escape sequences become
// extended keys: the strings of the terminal's entry first, then the forms
// terminals send whatever their entry says; the terminal's own replies (device attributes, cursor
// reports, DCS and OSC strings, focus changes) are dropped. A character is
// held until the next byte shows whether combining marks follow it. A
// sequence or character split across feed() calls decodes as if it came in one.
class KeyDecoder {
public:
    // Bytes from 0x80 up in an 8-bit codeset; UTF-8 without one.
    void setHighBytes(const HighByteTable& table) { high_ = table; }
    // The strings the terminal's keys send (its description's); those that
    // do not start with ESC keep their own meaning (a BS is Backspace).
    void setKeyStrings(const std::vector<std::pair<std::string, Key>>& keys);

    void feed(std::string_view bytes, std::vector<KeyEvent>& out);
    // A partial sequence, or a character that a mark may still follow,
    // waits for more bytes.
    bool pending() const { return state_ != State::Ground || held_ != 0; }
    // Within an escape sequence, a reply or a UTF-8 character.
    bool midSequence() const { return state_ != State::Ground; }
    // The held character is typed now; a mark that comes later stands alone.
    void releaseHeld(std::vector<KeyEvent>& out) { release(out); }
    // No more bytes came in time, or the input ended: a lone ESC is the Esc
    // key, a cut-off key sequence an unknown key, a cut-off reply nothing, a
    // cut-off character refused, a held character typed.
    // A CR's pairing with a following LF also ends here.
    void flush(std::vector<KeyEvent>& out);

private:
    enum class State { Ground, Escape, Csi, LinuxFn, Ss3, Utf8, String, StringEscape };

    void step(std::uint8_t b, std::vector<KeyEvent>& out);
    void ground(std::uint8_t b, std::vector<KeyEvent>& out);
    void utf8(std::uint8_t b, std::vector<KeyEvent>& out);
    void broken(std::uint8_t b, std::vector<KeyEvent>& out);
    void endCsi(std::uint8_t final, std::vector<KeyEvent>& out);
    void endSs3(std::uint8_t final, std::vector<KeyEvent>& out);
    void character(char32_t u, std::vector<KeyEvent>& out);
    void release(std::vector<KeyEvent>& out);
    bool entryKey(std::vector<KeyEvent>& out);

    State state_ = State::Ground;
    bool afterCr_ = false;    // an LF now is the second half of CR LF
    std::string seq_;         // parameter bytes of the sequence being read
    std::string raw_;         // the sequence so far from its ESC, while it may be an entry's key
    std::vector<std::pair<std::string, Key>> entryKeys_;  // sorted by string
    bool overlong_ = false;   // seq_ holds only the first of them
    std::uint8_t held_ = 0;   // the character a mark may still follow
    bool dropMarks_ = false;  // marks now belong to a refused character
    std::optional<HighByteTable> high_;
    Utf8Decoder utf8_;        // in State::Utf8: the character so far
};

}  // namespace plat
