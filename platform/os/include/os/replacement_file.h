#pragma once
// A file replaced in one step. The new contents go to a hidden temporary file
// beside the target (".NAME.XXXXXX" in the same folder), registered with
// temporaryFiles so that every way out removes it; commit() syncs it, renames
// it over the target and syncs the folder. Until then, and whenever a step
// fails or the object goes uncommitted, the target stays as it was and the
// temporary file is removed.
#include <string>
#include <string_view>

#include <sys/types.h>

#include "os/descriptor.h"

namespace plat {

class ReplacementFile {
public:
    ReplacementFile() = default;
    ReplacementFile(ReplacementFile&& other) noexcept;
    ReplacementFile& operator=(ReplacementFile&& other) noexcept;
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;
    ~ReplacementFile() { discard(); }

    // Makes the temporary file for target, whose last component must not be
    // empty, with mode less the umask (a default ACL of the folder applies,
    // as to a file made there); 0 or the errno.
    int create(const std::string& target, mode_t mode);
    bool active() const { return file_.valid(); }
    // The temporary file, to write to and set up.
    int fd() const { return file_.get(); }

    struct Outcome {
        int error = 0;          // the errno of the step that failed
        bool replaced = false;  // the target is the new file (a failure is then the folder's sync)
    };
    Outcome commit();
    // Removes the temporary file, if any.
    void discard() noexcept;

private:
    std::string target_;
    std::string temporary_;
    Descriptor file_;
};

// Replaces target with a file of these bytes, made with mode; 0 or the errno.
int replaceFile(const std::string& target, std::string_view bytes, mode_t mode);

}  // namespace plat
