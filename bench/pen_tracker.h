#pragma once
// The pen a terminal writes with (foreground, background, bold), followed
// through the SGR controls of what a program sent it: part of the terminal's
// state at the start of a step, as its cells are.
#include <string_view>
#include <vector>

#include "term_screen.h"

namespace bench {

class PenTracker {
public:
    // The pen after `bytes`, which go on from those fed before.
    void feed(std::string_view bytes) {
        for (char c : bytes) step(c);
    }
    const TermCell& pen() const { return pen_; }

private:
    void step(char c) {
        switch (state_) {
        case State::Text:
            if (c == '\x1b') state_ = State::Escape;
            return;
        case State::Escape:
            state_ = c == '[' ? State::Csi : State::Text;
            params_.assign(1, 0);
            return;
        case State::Csi:
            if (c >= '0' && c <= '9') {
                params_.back() = params_.back() * 10 + (c - '0');
            } else if (c == ';' || c == ':') {
                params_.push_back(0);
            } else if (c >= 0x40 && c <= 0x7e) {
                if (c == 'm') apply();
                state_ = State::Text;
            } else if (c < 0x20 || c > 0x3f) {
                state_ = State::Text;  // not a control sequence after all
            } else {
                state_ = State::Private;  // '?' and the like: not an SGR
            }
            return;
        case State::Private:
            if (c >= 0x40 && c <= 0x7e) state_ = State::Text;
            return;
        }
    }

    void apply() {
        for (std::size_t i = 0; i < params_.size(); ++i) {
            const int p = params_[i];
            if (p == 0) pen_ = TermCell{};
            else if (p == 1) pen_.bold = true;
            else if (p == 22) pen_.bold = false;
            else if (p >= 30 && p <= 37) pen_.fg = p - 30;
            else if (p == 39) pen_.fg = -1;
            else if (p >= 40 && p <= 47) pen_.bg = p - 40;
            else if (p == 49) pen_.bg = -1;
            else if (p >= 90 && p <= 97) pen_.fg = p - 90 + 8;
            else if (p >= 100 && p <= 107) pen_.bg = p - 100 + 8;
            else if ((p == 38 || p == 48) && i + 2 < params_.size() && params_[i + 1] == 5) {
                (p == 38 ? pen_.fg : pen_.bg) = params_[i + 2];
                i += 2;
            }
        }
    }

    enum class State { Text, Escape, Csi, Private } state_ = State::Text;
    std::vector<int> params_;
    TermCell pen_;
};

}  // namespace bench
