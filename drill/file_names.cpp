/*
 * Turns a typed answer into a question file name by the load rule or the save rule, and flags a
 * name that is too long instead of cutting it to fit.
 */
#include "drill/file_names.h"

namespace drill {

namespace {

bool endsInDta(std::string_view name) {
    // Without this check the subtraction below would wrap around and substr would throw.
    if (name.size() < 4) return false;
    std::string_view tail = name.substr(name.size() - 4);
    return tail == ".DTA" || tail == ".dta";
}

}  // namespace

CompletedName completeLoadName(std::string_view answer) {
    if (answer.size() < 2) return {DefaultFile};
    if (endsInDta(answer)) return {std::string(answer)};
    std::string name = std::string(answer) + ".DTA";
    const bool tooLong = name.size() > 14;
    return {std::move(name), tooLong};
}

CompletedName completeSaveName(std::string_view answer) {
    std::string name;
    if (answer.size() < 2) {
        name = DefaultFile;
    } else if (endsInDta(answer)) {
        name = answer;
    } else {
        // HISTORY.TXT gives HISTORY.DTA. GEOGRAPHY1 has no dot and keeps nine characters, and
        // GEOGRAPHY.DTA, at 13, is flagged.
        const std::size_t dot = answer.substr(0, 8).find('.');
        const std::string_view base = dot == std::string_view::npos ? answer.substr(0, 9)
                                                                    : answer.substr(0, dot);
        name = std::string(base) + ".DTA";
    }
    const bool tooLong = name.size() > 12;
    return {std::move(name), tooLong};
}

}  // namespace drill
