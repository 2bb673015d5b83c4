#include "term/keydecoder.h"

#include <algorithm>
#include <iterator>

#include "text/combining.h"
#include "text/cp437.h"

namespace plat {
namespace {

// Longest parameter run kept: ESC [ + 29 bytes + final is 32 bytes in all.
constexpr std::size_t MaxParamBytes = 29;

void key(std::vector<KeyEvent>& out, Key k) { out.push_back({KeyEvent::Kind::Key, k}); }
void refused(std::vector<KeyEvent>& out) { out.push_back({KeyEvent::Kind::Refused, Key{}}); }
void unknown(std::vector<KeyEvent>& out) { key(out, Key::extended(scan::Unknown)); }

bool isParam(std::uint8_t b) { return b >= 0x20 && b <= 0x3F; }  // parameters, intermediates
bool isFinal(std::uint8_t b) { return b >= 0x40 && b <= 0x7E; }

// The key of a letter-form sequence (ESC [ A, ESC O P ...), or Unknown.
std::uint8_t letterKey(std::uint8_t final) {
    switch (final) {
        case 'A': return scan::Up;
        case 'B': return scan::Down;
        case 'C': return scan::Right;
        case 'D': return scan::Left;
        case 'H': return scan::Home;
        case 'F': return scan::End;
        case 'P': case 'Q': case 'R': case 'S': return scan::F1 + (final - 'P');
        default: return scan::Unknown;
    }
}

// The key of a tilde-form sequence ESC [ n ~, or Unknown.
std::uint8_t tildeKey(int n) {
    switch (n) {
        case 1: case 7: return scan::Home;
        case 2: return scan::Insert;
        case 3: return scan::Delete;
        case 4: case 8: return scan::End;
        case 5: return scan::PageUp;
        case 6: return scan::PageDown;
        case 11: case 12: case 13: case 14: case 15: return static_cast<std::uint8_t>(scan::F1 + (n - 11));
        case 17: case 18: case 19: case 20: case 21: return static_cast<std::uint8_t>(scan::F1 + 5 + (n - 17));
        case 23: return scan::F11;
        case 24: return scan::F12;
        default: return scan::Unknown;
    }
}

// The first parameter of a CSI: -1 when empty, -2 when not plain digits and
// separators (private markers, intermediates), large values held at 9999.
int firstParam(const std::string& params) {
    for (char c : params)
        if (!((c >= '0' && c <= '9') || c == ';' || c == ':')) return -2;
    int n = -1;
    for (char c : params) {
        if (c == ';' || c == ':') break;
        n = n < 0 ? 0 : n;
        if (n < 1000) n = n * 10 + (c - '0');
        else n = 9999;
    }
    return n;
}

// A private marker (< = > ?) opens only what terminals report: device
// attributes, mode reports, mouse reports.
bool privateMarker(const std::string& params) {
    return !params.empty() && params[0] >= '<' && params[0] <= '?';
}

// A finished CSI that is the terminal's reply, not a key: anything with a
// private marker, a cursor position report (row ; col R), focus in and out.
bool isReply(const std::string& params, std::uint8_t final) {
    if (privateMarker(params)) return true;
    if (final == 'R') return params.find(';') != std::string::npos;
    return (final == 'I' || final == 'O') && params.empty();
}

}  // namespace

void KeyDecoder::setKeyStrings(const std::vector<std::pair<std::string, Key>>& keys) {
    entryKeys_.clear();
    for (const auto& [bytes, k] : keys)
        if (bytes.size() >= 2 && bytes.size() <= MaxParamBytes && bytes[0] == '\x1b') entryKeys_.emplace_back(bytes, k);
    std::stable_sort(entryKeys_.begin(), entryKeys_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // One key per string: the first named.
    entryKeys_.erase(std::unique(entryKeys_.begin(), entryKeys_.end(),
                                 [](const auto& a, const auto& b) { return a.first == b.first; }),
                     entryKeys_.end());
}

// The sequence so far is one of the entry's key strings, and no longer one
// goes on from it: that key, and the sequence is over.
bool KeyDecoder::entryKey(std::vector<KeyEvent>& out) {
    if (entryKeys_.empty() || raw_.empty()) return false;
    auto it = std::lower_bound(entryKeys_.begin(), entryKeys_.end(), raw_,
                               [](const auto& e, const std::string& s) { return e.first < s; });
    if (it == entryKeys_.end()) {
        raw_.clear();
        return false;
    }
    if (it->first.compare(0, raw_.size(), raw_) != 0) {
        raw_.clear();  // no key string goes on from here: the common forms decide
        return false;
    }
    if (it->first != raw_) return false;
    const auto next = std::next(it);
    if (next != entryKeys_.end() && next->first.compare(0, raw_.size(), raw_) == 0) return false;
    key(out, it->second);
    raw_.clear();
    state_ = State::Ground;
    return true;
}

void KeyDecoder::feed(std::string_view bytes, std::vector<KeyEvent>& out) {
    for (char c : bytes) step(static_cast<std::uint8_t>(c), out);
}

void KeyDecoder::flush(std::vector<KeyEvent>& out) {
    switch (state_) {
        case State::Escape: key(out, Key::character(Key::Escape)); break;
        case State::Csi:
            // What could still have become a reply is given up silently.
            if (!privateMarker(seq_) && seq_.find(';') == std::string::npos) unknown(out);
            break;
        case State::LinuxFn: case State::Ss3: unknown(out); break;
        case State::Utf8:
            utf8_.reset();
            release(out);
            refused(out);
            break;
        case State::String: case State::StringEscape: case State::Ground: break;
    }
    release(out);
    state_ = State::Ground;
    raw_.clear();
    afterCr_ = false;
    dropMarks_ = false;
}

void KeyDecoder::step(std::uint8_t b, std::vector<KeyEvent>& out) {
    if (!raw_.empty()) {
        if (state_ == State::Escape || state_ == State::Csi || state_ == State::Ss3 || state_ == State::LinuxFn) {
            raw_.push_back(static_cast<char>(b));
            if (entryKey(out)) return;
        } else {
            raw_.clear();
        }
    }
    switch (state_) {
        case State::Ground:
            ground(b, out);
            return;
        case State::Utf8:
            utf8(b, out);
            return;
        case State::Escape:
            if (b == '[' || b == 'O') {
                state_ = b == '[' ? State::Csi : State::Ss3;
                seq_.clear();
                overlong_ = false;
                return;
            }
            // DCS (DECRQSS replies), OSC, SOS, PM, APC: strings up to ST.
            if (b == 'P' || b == ']' || b == 'X' || b == '^' || b == '_') {
                state_ = State::String;
                return;
            }
            // ESC that starts no sequence is the Esc key; the byte counts on its own.
            key(out, Key::character(Key::Escape));
            state_ = State::Ground;
            ground(b, out);
            return;
        case State::Csi:
        case State::Ss3:
            if (state_ == State::Csi && seq_.empty() && b == '[') {
                state_ = State::LinuxFn;  // the Linux console's F1-F5: ESC [ [ A .. E
            } else if (isParam(b)) {
                // Past the length guard only the first bytes are kept: enough
                // to tell a reply from a key.
                if (seq_.size() < MaxParamBytes) seq_.push_back(static_cast<char>(b));
                else overlong_ = true;
            } else if (isFinal(b)) {
                const bool csi = state_ == State::Csi;
                state_ = State::Ground;
                if (csi) endCsi(b, out);
                else endSs3(b, out);
            } else {
                broken(b, out);
            }
            return;
        case State::LinuxFn:
            if (isFinal(b)) {
                state_ = State::Ground;
                key(out, Key::extended(b >= 'A' && b <= 'E' ? scan::F1 + (b - 'A') : scan::Unknown));
            } else {
                broken(b, out);
            }
            return;
        case State::String:
            // BEL ends an OSC as xterm sends it; ESC starts ST or cancels.
            if (b == 0x07) state_ = State::Ground;
            else if (b == 0x1B) state_ = State::StringEscape;
            return;
        case State::StringEscape:
            if (b == '\\') {
                state_ = State::Ground;
                return;
            }
            state_ = State::Escape;
            step(b, out);
            return;
    }
}

// A byte that cannot belong to the sequence being read: the sequence so far
// is an unknown key, and the byte counts on its own (ESC starts a new one).
void KeyDecoder::broken(std::uint8_t b, std::vector<KeyEvent>& out) {
    if (!privateMarker(seq_)) unknown(out);
    state_ = State::Ground;
    ground(b, out);
}

void KeyDecoder::ground(std::uint8_t b, std::vector<KeyEvent>& out) {
    const bool afterCr = afterCr_;
    afterCr_ = false;
    if (b >= 0x20 && b < 0x7F) {
        character(b, out);
        return;
    }
    if (b >= 0x80 && high_) {
        const char32_t u = (*high_)[b - 0x80];
        if (u != 0) {
            character(u, out);
        } else {
            release(out);
            refused(out);
        }
        return;
    }
    // Anything else ends the character held, except a UTF-8 lead byte,
    // which may bring a mark for it.
    if (b < 0x80) {
        release(out);
        dropMarks_ = false;
    }
    if (b == 0x1B) {
        state_ = State::Escape;
        if (!entryKeys_.empty()) raw_.assign(1, '\x1b');
    } else if (b == '\r') {
        key(out, Key::character(Key::Enter));
        afterCr_ = true;
    } else if (b == '\n') {
        if (!afterCr) key(out, Key::character(Key::Enter));
    } else if (b == 127 || b == 8) {
        key(out, Key::character(Key::Backspace));
    } else if (b == 0) {
        refused(out);  // NUL would read as the start of an extended key
    } else if (b < 0x80) {
        key(out, Key::character(b));  // Ctrl and a letter
    } else if (utf8_.feed(b) == Utf8Decoder::Step::More) {
        state_ = State::Utf8;  // a UTF-8 lead byte
    } else {
        release(out);
        refused(out);  // a byte that starts no character
    }
}

void KeyDecoder::utf8(std::uint8_t b, std::vector<KeyEvent>& out) {
    switch (utf8_.feed(b)) {
        case Utf8Decoder::Step::More:
            return;
        case Utf8Decoder::Step::Character:
            state_ = State::Ground;
            character(utf8_.character(), out);
            return;
        case Utf8Decoder::Step::Invalid:
        case Utf8Decoder::Step::CutOff:
            // One refusal for the broken part, the byte counts on its own.
            release(out);
            refused(out);
            state_ = State::Ground;
            ground(b, out);
            return;
    }
}

void KeyDecoder::character(char32_t u, std::vector<KeyEvent>& out) {
    if (isCombiningMark(u)) {
        if (held_ != 0) {
            if (auto c = composeCp437(cp437ToUnicode(held_), u)) {
                held_ = *c;
                return;
            }
            held_ = 0;
            refused(out);  // the letter with its marks, refused once
            dropMarks_ = true;
        } else if (!dropMarks_) {
            refused(out);  // a mark on nothing
            dropMarks_ = true;
        }
        return;
    }
    release(out);
    dropMarks_ = false;
    // A typed glyph of a control code (← is 27, ♪ is 13) would act as Esc or
    // Enter: refused like any character that cannot be typed.
    auto c = unicodeToCp437(u);
    if (c && *c >= 32 && *c != 127) {
        held_ = *c;
    } else {
        refused(out);
        dropMarks_ = true;  // its marks go with it
    }
}

void KeyDecoder::release(std::vector<KeyEvent>& out) {
    if (held_ == 0) return;
    key(out, Key::character(held_));
    held_ = 0;
}

void KeyDecoder::endCsi(std::uint8_t final, std::vector<KeyEvent>& out) {
    if (isReply(seq_, final)) return;
    if (overlong_) {
        unknown(out);
        return;
    }
    const int n = firstParam(seq_);
    if (final == '~') {
        key(out, Key::extended(tildeKey(n)));
        return;
    }
    // Letter forms carry no first parameter, or 1 before the modifiers
    // (ESC [ 1 ; 5 A); anything else is a report or a stray, not a key.
    key(out, Key::extended(n == -1 || n == 1 ? letterKey(final) : scan::Unknown));
}

void KeyDecoder::endSs3(std::uint8_t final, std::vector<KeyEvent>& out) {
    // Keypad in application mode: ESC O M is Enter, ESC O j .. y the
    // keypad's * + , - . / 0-9, ESC O X its =.
    if (final == 'M') {
        key(out, Key::character(Key::Enter));
    } else if (final >= 'j' && final <= 'y') {
        key(out, Key::character(static_cast<std::uint8_t>("*+,-./0123456789"[final - 'j'])));
    } else if (final == 'X') {
        key(out, Key::character('='));
    } else {
        key(out, Key::extended(letterKey(final)));
    }
}

}  // namespace plat
