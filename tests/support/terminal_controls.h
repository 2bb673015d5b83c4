#pragma once
// Terminal output cut into controls and text (ECMA-48 syntax), checked
// against a terminal's description: which controls the entry lacks, and a
// filter that passes on only what a terminal of that entry would act on.
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "term/vt.h"

namespace testing_support {

// The length of the control at the start of `bytes` (an escape sequence, a
// string up to its terminator, a C0 control or DEL), 0 when it starts with
// text, and npos when the control is cut off.
std::size_t controlLength(std::string_view bytes);

// Controls shown in terminfo's notation: \E for ESC, ^X for the others.
std::string printable(std::string_view bytes);

// The controls in `output` that are none of the description's strings, each
// once, matched longest first at each control. Empty when every one is the
// entry's.
std::vector<std::string> foreignControls(const plat::vt::Terminal& terminal, std::string_view output);

// Passes on text and the controls of the entry, and drops every other one
// (unless told to keep them). A terminal without bce erases in its own
// background: the filter makes each erase, insert or delete of lines and
// scroll do so, whatever background is set. Output may come in pieces cut
// anywhere.
class ControlFilter {
public:
    explicit ControlFilter(const plat::vt::Terminal& terminal, bool dropForeign = true);
    std::string pass(std::string_view bytes);
    const std::vector<std::string>& dropped() const { return dropped_; }
    // The same filter as made, before any output: cheap, as the entry's
    // controls are shared.
    ControlFilter fresh() const;

private:
    void control(const std::string& c, std::string& out);
    bool erases(const std::string& c) const;

    struct Controls {
        std::unordered_set<std::string> known, erasing;
    };
    std::shared_ptr<const Controls> controls_;
    bool dropForeign_, ownBackgroundErases_;
    std::string pending_;     // a control cut off at the end of the last piece
    std::string background_;  // the SGR that sets the background in force, empty for the default
    std::vector<std::string> dropped_;
};

}  // namespace testing_support
