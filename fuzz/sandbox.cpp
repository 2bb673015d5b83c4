#include "sandbox.h"

#include <fstream>
#include <string_view>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace fuzz {

namespace {

namespace fs = std::filesystem;

// A save name has at most 12 characters and ends in ".DTA", so its folder part
// has at most 7: these are the folders an absolute name can reach.
constexpr std::size_t ReachableFolderLength = 7;

// A save's temporary file: the target's name with a dot before it and a dot
// and six letters after it.
bool temporaryName(std::string_view name, std::string_view end) {
    const auto at = name.rfind(end);
    return at != std::string_view::npos && at + end.size() + 7 == name.size() && name[at + end.size()] == '.';
}

// What a save can make: a name completed by a name rule ends in ".DTA" or
// ".dta", and its temporary file is that name with a dot and six letters
// after it. Other names (a compiler's "ccDTA1.s" in /tmp) are someone else's.
bool questionFileName(std::string_view name) {
    for (const std::string_view end : {".DTA", ".dta"})
        if (name.ends_with(end) || temporaryName(name, end)) return true;
    return false;
}

void watchFrom(const fs::path& folder, std::vector<fs::path>& watched) {
    watched.push_back(folder);
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path p = it->path();
        if (p.string().size() > ReachableFolderLength || p == "/proc" || p == "/sys" || p == "/dev") continue;
        if (it->is_directory(ec)) watchFrom(p, watched);
    }
}

}  // namespace

Sandbox::Sandbox() : box_(root_.path() / "1" / "2" / "box") {
    fs::create_directories(box_);
    watchFrom("/", watched_);
}

void Sandbox::reset(const std::map<std::string, std::string>& files) {
    // Everything but the folders down to the box, which is emptied.
    for (fs::path keep = box_; keep != root_.path(); keep = keep.parent_path())
        for (const auto& entry : fs::directory_iterator(keep.parent_path()))
            if (entry.path() != keep) fs::remove_all(entry.path());
    for (const auto& entry : fs::directory_iterator(box_)) fs::remove_all(entry.path());
    for (const auto& [name, bytes] : files) {
        const fs::path p = box_ / name;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }
    before_ = outside();
}

std::map<std::string, Sandbox::Seen> Sandbox::outside() const {
    std::map<std::string, Seen> seen;
    for (const fs::path& folder : watched_) {
        DIR* dir = ::opendir(folder.c_str());
        if (!dir) continue;
        while (const dirent* entry = ::readdir(dir)) {
            if (!questionFileName(entry->d_name)) continue;
            struct stat st{};
            ::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW);
            seen[(folder / entry->d_name).string()] = {
                st.st_ino, st.st_size, static_cast<long long>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
        }
        ::closedir(dir);
    }
    return seen;
}

std::string Sandbox::temporaryLeft() const {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root_.path(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.starts_with('.') && (temporaryName(name, ".DTA") || temporaryName(name, ".dta")))
            return "left " + it->path().string();
    }
    return {};
}

std::string Sandbox::writtenOutside() const {
    const auto after = outside();
    for (const auto& [path, seen] : after) {
        const auto was = before_.find(path);
        if (was == before_.end()) return "created " + path;
        if (!(was->second == seen)) return "changed " + path;
    }
    for (const auto& [path, seen] : before_)
        if (!after.count(path)) return "removed " + path;
    return temporaryLeft();
}

}  // namespace fuzz
