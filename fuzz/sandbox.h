#pragma once
// A folder for a whole program run, and the check that the run wrote nothing
// outside its reach. The folder lies three levels deep in a private tree: a
// name a save can make has at most 12 characters, so climbing with ".." it
// lands in that tree at most two levels up. Every folder an absolute
// question-file name could reach is watched for question files (names ending
// in .DTA or .dta, and their save temporaries) that appear or change, and the
// private tree for save temporaries left behind.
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
    // Empties the private tree, puts the given files in the folder and notes
    // what lies outside.
    void reset(const std::map<std::string, std::string>& files);
    // A description of what was written outside the private tree since
    // reset(), or of a temporary left in it; empty when nothing.
    std::string writtenOutside() const;

private:
    struct Seen {
        ino_t inode;
        off_t size;
        long long modified;
        bool operator==(const Seen&) const = default;
    };
    std::map<std::string, Seen> outside() const;
    std::string temporaryLeft() const;

    testing_support::TempDir root_{"mnemovar-fuzz"};
    std::filesystem::path box_;
    std::vector<std::filesystem::path> watched_;
    std::map<std::string, Seen> before_;
};

}  // namespace fuzz
