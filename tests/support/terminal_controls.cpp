/*
 * Cuts terminal output into controls and text, and judges each control by a terminal's
 * description. controlLength is the scanner the rest stands on: controlsOf splits the
 * description's strings with it, foreignControls steps through a whole output, and
 * ControlFilter::pass cuts a stream that may arrive in pieces. Each complete control then goes to
 * ControlFilter::control, which drops it, or notes the background it sets and passes it on,
 * wrapped if it erases. Between calls the filter carries a cut-off control, the background in
 * force and the list of drops.
 */
#include "support/terminal_controls.h"

#include <algorithm>
#include <array>
#include <sstream>

namespace testing_support {

namespace {

bool isFinalByte(unsigned char b) { return b >= 0x40 && b <= 0x7E; }

// Each control of a string, in order.
std::vector<std::string> controlsOf(std::string_view s) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = controlLength(s.substr(i));
        // An ESC whose control never ends is stepped over like text, so no fragment gets into the
        // list.
        if (n == 0 || n == std::string_view::npos) {
            ++i;
            continue;
        }
        out.emplace_back(s.substr(i, n));
        i += n;
    }
    return out;
}

// The background an SGR leaves, given the one before: "" for the default.
std::string backgroundAfter(const std::string& sgr, std::string background) {
    std::vector<int> params;
    // Takes off ESC [ and the closing m, so "\x1b[1;44m" leaves "1;44"; the caller must have
    // checked the string with isSgr.
    std::istringstream in(sgr.substr(2, sgr.size() - 3));
    // An empty parameter counts as 0. A bare ESC [ m gives getline nothing to read, so the line
    // below adds the 0 that makes it a reset.
    for (std::string p; std::getline(in, p, ';');) params.push_back(p.empty() ? 0 : std::stoi(p));
    if (params.empty()) params.push_back(0);
    for (std::size_t i = 0; i < params.size(); ++i) {
        const int p = params[i];
        if (p == 0 || p == 49) background.clear();
        else if ((p >= 40 && p <= 47) || (p >= 100 && p <= 107)) background = "\x1b[" + std::to_string(p) + "m";
        else if ((p == 38 || p == 48) && i + 2 < params.size() && params[i + 1] == 5) {
            if (p == 48) background = "\x1b[48;5;" + std::to_string(params[i + 2]) + "m";
            // Steps over the 5 and the colour index, or the 44 of "38;5;44" would be taken for a
            // background.
            i += 2;
        }
    }
    return background;
}

// ESC [ m is the shortest SGR; with fewer than three bytes the size() - 3 in backgroundAfter would
// wrap round.
bool isSgr(const std::string& c) { return c.size() >= 3 && c[0] == '\x1b' && c[1] == '[' && c.back() == 'm'; }

}  // namespace

std::string printable(std::string_view bytes) {
    std::string out;
    for (char c : bytes) {
        // Where char is signed, a byte above 0x7F would be negative and pass for a control in the
        // test below 0x20.
        const auto b = static_cast<unsigned char>(c);
        if (b == 0x1B) out += "\\E";
        else if (b < 0x20) out += std::string{'^', static_cast<char>(b + 0x40)};
        else if (b == 0x7F) out += "^?";
        else out += c;
    }
    return out;
}

std::size_t controlLength(std::string_view b) {
    if (b.empty()) return 0;
    const auto c = static_cast<unsigned char>(b[0]);
    // Bytes from 0x80 up are text here, the C1 range included, so UTF-8 passes through byte by
    // byte.
    if (c != 0x1B) return c < 0x20 || c == 0x7F ? 1 : 0;
    if (b.size() < 2) return std::string_view::npos;
    const auto second = static_cast<unsigned char>(b[1]);
    if (second == '[') {
        for (std::size_t i = 2; i < b.size(); ++i) {
            const auto x = static_cast<unsigned char>(b[i]);
            if (isFinalByte(x)) return i + 1;
            // The offending byte is not counted: ESC [ 3 followed by a newline gives 3, and the
            // newline is then read as a control of its own.
            if (x < 0x20 || x > 0x3F) return i;  // broken: what came so far
        }
        return std::string_view::npos;
    }
    if (second == ']' || second == 'P' || second == 'X' || second == '^' || second == '_') {
        for (std::size_t i = 2; i < b.size(); ++i) {
            if (b[i] == '\a') return i + 1;
            // An ESC that is the last byte so far may be half of the terminator, so it falls
            // through to npos and the string stays open.
            if (b[i] == '\x1b' && i + 1 < b.size() && b[i + 1] == '\\') return i + 2;
        }
        return std::string_view::npos;
    }
    // Bytes 0x20 to 0x2F may stand before the final one, so ESC ( B gives 3. The result is at
    // least 1, which keeps the callers' loops moving.
    for (std::size_t i = 1; i < b.size(); ++i) {
        const auto x = static_cast<unsigned char>(b[i]);
        if (x >= 0x30 && x <= 0x7E) return i + 1;
        if (x < 0x20 || x > 0x2F) return i;
    }
    return std::string_view::npos;
}

std::vector<std::string> foreignControls(const plat::vt::Terminal& terminal, std::string_view output) {
    std::array<std::vector<std::string>, 256> byFirst;
    for (const std::string& s : terminal.everyControl()) byFirst[static_cast<unsigned char>(s[0])].push_back(s);
    std::vector<std::string> foreign;
    for (std::size_t i = 0; i < output.size();) {
        const std::size_t n = controlLength(output.substr(i));
        if (n == 0) {
            ++i;
            continue;
        }
        // Compares raw bytes, not single controls, as one string of the entry may hold several. If
        // both "\x1b(B" and "\x1b(B\x1b[m" are listed, the longer is taken whole.
        std::size_t longest = 0;
        for (const std::string& s : byFirst[static_cast<unsigned char>(output[i])])
            if (s.size() > longest && output.substr(i, s.size()) == s) longest = s.size();
        if (longest > 0) {
            i += longest;
            continue;
        }
        // A cut-off control takes the rest of the output, which ends the loop.
        const std::string c(output.substr(i, n == std::string_view::npos ? output.size() - i : n));
        if (std::find(foreign.begin(), foreign.end(), c) == foreign.end()) foreign.push_back(c);
        i += c.size();
    }
    return foreign;
}

ControlFilter::ControlFilter(const plat::vt::Terminal& t, bool dropForeign)
    : dropForeign_(dropForeign), ownBackgroundErases_(!t.bce() && t.colours() > 0) {
    // The entry's strings are split because control() looks up one control at a time.
    auto controls = std::make_shared<Controls>();
    for (const std::string& s : t.everyControl())
        for (std::string& c : controlsOf(s)) controls->known.insert(std::move(c));
    // ind and ri scroll but need not be CSI sequences, so the final-byte test in erases() could
    // miss them.
    for (const std::string& s : {t.fixed().ind, t.fixed().ri})
        for (std::string& c : controlsOf(s)) controls->erasing.insert(std::move(c));
    controls_ = std::move(controls);
}

ControlFilter ControlFilter::fresh() const {
    // The copy shares the control sets through controls_; only what earlier output left behind is
    // cleared.
    ControlFilter f = *this;
    f.pending_.clear();
    f.background_.clear();
    f.dropped_.clear();
    return f;
}

// Erases (ED, EL, ECH), inserts and deletes of lines and characters, and
// scrolls fill cells in the background.
bool ControlFilter::erases(const std::string& c) const {
    if (controls_->erasing.count(c) != 0) return true;
    if (c.size() < 3 || c[0] != '\x1b' || c[1] != '[') return false;
    return std::string_view("JKXLMST@P").find(c.back()) != std::string_view::npos;
}

void ControlFilter::control(const std::string& c, std::string& out) {
    // Returns before the background is noted, since a dropped SGR never reaches the terminal and
    // changes nothing there.
    if (dropForeign_ && controls_->known.count(c) == 0) {
        dropped_.push_back(c);
        return;
    }
    if (isSgr(c)) background_ = backgroundAfter(c, background_);
    if (ownBackgroundErases_ && erases(c) && !background_.empty()) {
        // With "\x1b[44m" in force, "\x1b[K" goes out as "\x1b[49m\x1b[K\x1b[44m": the erase uses
        // the default background and later text still gets 44.
        out += "\x1b[49m" + c + background_;
        return;
    }
    out += c;
}

std::string ControlFilter::pass(std::string_view bytes) {
    std::string in = pending_ + std::string(bytes);
    pending_.clear();
    std::string out;
    for (std::size_t i = 0; i < in.size();) {
        const std::size_t n = controlLength(std::string_view(in).substr(i));
        if (n == 0) {
            out += in[i++];
            continue;
        }
        if (n == std::string_view::npos) {
            // Held back until a later piece completes it; until then it is neither passed on nor
            // listed as dropped.
            pending_ = in.substr(i);
            break;
        }
        control(in.substr(i, n), out);
        i += n;
    }
    return out;
}

}  // namespace testing_support
