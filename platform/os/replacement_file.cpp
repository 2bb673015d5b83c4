/*
 * Replaces a file by writing a hidden temporary beside it and renaming that over the target.
 * create() opens the temporary under a random name, the caller writes through fd(), and commit()
 * syncs, closes, renames and syncs the folder; discard() drops what is pending. The path is put to
 * the temporaryFiles registry before the open and forgotten after the rename or unlink, and a
 * non-empty temporary_ marks a file still to be removed.
 */
#include "os/replacement_file.h"

#include <cerrno>
#include <cstdint>
#include <random>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include "os/temporary_files.h"
#include "os/ways_out.h"
#include "os/write_all.h"

namespace plat {

namespace {

// Longer names are cut: 200 bytes, two dots and six random characters make 208, below the usual
// limit of 255 for one name.
constexpr std::size_t StemMax = 200;  // of the target's name, in the temporary's
constexpr int Attempts = 100;

// The folder of a path, "" for the current one.
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return "";
    // For "/x" the part before the slash is empty, which would mean the current folder, hence the
    // explicit "/".
    return slash == 0 ? "/" : path.substr(0, slash);
}

// ".LAST." with six random letters and digits, beside path's last component.
std::string temporaryName(const std::string& path) {
    static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 random(std::random_device{}() ^
                                        (static_cast<std::uint64_t>(::getpid()) << 32));
    const std::size_t slash = path.rfind('/');
    const std::size_t last = slash == std::string::npos ? 0 : slash + 1;
    std::string name = path.substr(0, last) + "." + path.substr(last, StemMax) + ".";
    // sizeof counts the terminating null, so less one it leaves 62 characters to choose from.
    for (int i = 0; i < 6; ++i) name += letters[random() % (sizeof letters - 1)];
    return name;
}

// Makes the rename last; 0 or the errno. A folder that cannot be opened for
// reading leaves nothing more to do.
int syncFolder(const std::string& folder) {
    Descriptor dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) return 0;
    if (const int error = dir.sync()) return error;
    return dir.close();
}

}  // namespace

// Leaves other with an empty temporary_, so that its destructor does not unlink the file this
// object now owns.
ReplacementFile::ReplacementFile(ReplacementFile&& other) noexcept
    : target_(std::move(other.target_)),
      temporary_(std::exchange(other.temporary_, {})),
      file_(std::move(other.file_)) {}

ReplacementFile& ReplacementFile::operator=(ReplacementFile&& other) noexcept {
    if (this != &other) {
        discard();
        target_ = std::move(other.target_);
        temporary_ = std::exchange(other.temporary_, {});
        file_ = std::move(other.file_);
    }
    return *this;
}

int ReplacementFile::create(const std::string& target, mode_t mode) {
    discard();
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        std::string temporary = temporaryName(target);
        const SignalsHeld held;
        temporaryFiles::add(temporary);
        // O_EXCL makes a taken name fail with EEXIST, the one error that leads to another attempt
        // under a new name.
        Descriptor file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
        if (file) {
            target_ = target;
            temporary_ = std::move(temporary);
            file_ = std::move(file);
            return 0;
        }
        const int error = errno;
        temporaryFiles::forget(temporary);
        if (error != EEXIST) return error;
    }
    return EEXIST;
}

ReplacementFile::Outcome ReplacementFile::commit() {
    // The contents must be on disk before the rename, or a crash could leave the target's name on
    // an incomplete file. With no file open this gives EBADF.
    int error = file_ ? file_.sync() : EBADF;
    if (error == 0) error = file_.close();
    if (error == 0) {
        const SignalsHeld held;
        if (::rename(temporary_.c_str(), target_.c_str()) == 0) {
            temporaryFiles::forget(temporary_);
            temporary_.clear();
        } else {
            error = errno;
        }
    }
    if (error != 0) {
        discard();
        return {error, false};
    }
    return {syncFolder(folderOf(target_)), true};
}

void ReplacementFile::discard() noexcept {
    file_.reset();
    if (temporary_.empty()) return;
    const SignalsHeld held;
    ::unlink(temporary_.c_str());
    temporaryFiles::forget(temporary_);
    temporary_.clear();
}

int replaceFile(const std::string& target, std::string_view bytes, mode_t mode) {
    ReplacementFile file;
    if (const int error = file.create(target, mode)) return error;
    // On a failed write the destructor of file removes the temporary.
    if (const WriteResult written = writeAll(file.fd(), bytes); !written.ok()) return written.error;
    return file.commit().error;
}

}  // namespace plat
