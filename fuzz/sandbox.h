#pragma once
// A folder for a whole program run, and the check that the run wrote nothing
// outside it. The folder lies three levels deep in a private tree, so a name
// climbing out with ".." lands in that tree, which must hold nothing else; and
// every folder an absolute question-file name can reach is watched for
// question files (names ending in .DTA or .dta, and their save temporaries) that
// appear or change.
#include <filesystem>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

#include "support/file_helpers.h"

namespace fuzz {

class Sandbox {
public:
    Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    const std::filesystem::path& folder() const { return box_; }
    // Empties the folder, puts the given files in it and notes what lies outside.
    void reset(const std::map<std::string, std::string>& files);
    // A description of what was written outside since reset(); empty when nothing.
    std::string writtenOutside() const;

private:
    struct Seen {
        ino_t inode;
        off_t size;
        long long modified;
        bool operator==(const Seen&) const = default;
    };
    std::map<std::string, Seen> outside() const;

    testing_support::TempDir root_{"mnemovar-fuzz"};
    std::filesystem::path box_;
    std::vector<std::filesystem::path> watched_;
    std::map<std::string, Seen> before_;
};

}  // namespace fuzz
