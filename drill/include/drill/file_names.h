#pragma once
#include <string>
#include <string_view>

namespace drill {

inline constexpr const char* DefaultFile = "TALO.DTA";

// A typed file name completed by one of the two name rules.
struct CompletedName {
    std::string name;
    bool tooLong = false;  // refused: the user is asked again
};

// Load: the default for an answer under 2 characters; a name ending in exactly
// ".DTA" or ".dta" as it is; otherwise ".DTA" appended, at most 14 characters.
CompletedName completeLoadName(std::string_view answer);

// Save: the default for an answer under 2 characters; a name ending in exactly
// ".DTA" or ".dta" as it is; otherwise the part before a "." among the first 8
// characters (else the first 9) and ".DTA". No name over 12 characters.
CompletedName completeSaveName(std::string_view answer);

}  // namespace drill
