#include "platform/keydecoder.h"

#include "platform/cp437.h"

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

}  // namespace

void KeyDecoder::feed(std::string_view bytes, std::vector<KeyEvent>& out) {
    for (char c : bytes) step(static_cast<std::uint8_t>(c), out);
}

void KeyDecoder::flush(std::vector<KeyEvent>& out) {
    switch (state_) {
        case State::Escape: key(out, Key::character(Key::Escape)); break;
        case State::Csi: case State::LinuxFn: case State::Ss3: unknown(out); break;
        case State::Utf8: refused(out); break;
        case State::Discard: case State::Ground: break;
    }
    state_ = State::Ground;
    afterCr_ = false;
}

void KeyDecoder::step(std::uint8_t b, std::vector<KeyEvent>& out) {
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
                seq_.push_back(static_cast<char>(b));
                if (seq_.size() > MaxParamBytes) {
                    unknown(out);
                    state_ = State::Discard;
                }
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
        case State::Discard:
            // The rest of an overlong sequence, up to its final byte.
            if (isParam(b)) return;
            state_ = State::Ground;
            if (!isFinal(b)) ground(b, out);
            return;
    }
}

// A byte that cannot belong to the sequence being read: the sequence so far
// is an unknown key, and the byte counts on its own (ESC starts a new one).
void KeyDecoder::broken(std::uint8_t b, std::vector<KeyEvent>& out) {
    unknown(out);
    state_ = State::Ground;
    ground(b, out);
}

void KeyDecoder::ground(std::uint8_t b, std::vector<KeyEvent>& out) {
    const bool afterCr = afterCr_;
    afterCr_ = false;
    if (b == 0x1B) {
        state_ = State::Escape;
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
        key(out, Key::character(b));
    } else {
        // A UTF-8 lead byte: how many bytes follow, and the range of the
        // first of them that rules out overlong forms, surrogates and
        // values past U+10FFFF.
        lo_ = 0x80;
        hi_ = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            need_ = 1;
            code_ = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need_ = 2;
            code_ = b & 0x0F;
            if (b == 0xE0) lo_ = 0xA0;
            if (b == 0xED) hi_ = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            need_ = 3;
            code_ = b & 0x07;
            if (b == 0xF0) lo_ = 0x90;
            if (b == 0xF4) hi_ = 0x8F;
        } else {
            refused(out);
            return;
        }
        state_ = State::Utf8;
    }
}

void KeyDecoder::utf8(std::uint8_t b, std::vector<KeyEvent>& out) {
    if (b < lo_ || b > hi_) {
        // Cut off: one refusal for the broken part, the byte counts on its own.
        refused(out);
        state_ = State::Ground;
        ground(b, out);
        return;
    }
    code_ = (code_ << 6) | (b & 0x3F);
    lo_ = 0x80;
    hi_ = 0xBF;
    if (--need_ > 0) return;
    state_ = State::Ground;
    // A typed glyph of a control code (← is 27, ♪ is 13) would act as Esc or
    // Enter: refused like any character that cannot be typed.
    auto c = unicodeToCp437(code_);
    if (c && *c >= 32 && *c != 127) key(out, Key::character(*c));
    else refused(out);
}

void KeyDecoder::endCsi(std::uint8_t final, std::vector<KeyEvent>& out) {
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
