// Temporary folders and whole-file reads, for the tests, the fuzz targets
// and the benchmark; failures throw, as nothing here knows GoogleTest.
#pragma once
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>

#include <stdlib.h>

namespace testing_support {

// A fresh folder PREFIX-XXXXXX in the temporary folder ($TMPDIR, else /tmp),
// removed with everything in it, even folders left without write or search
// permission.
class TempDir {
public:
    explicit TempDir(std::string_view prefix = "mnemovar-test") {
        std::string pattern = (std::filesystem::temp_directory_path() / prefix).string() + "-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        unlock(path_);
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

    // Gives the owner full access to every folder below dir again (links are not followed).
    static void unlock(const std::filesystem::path& dir) {
        namespace fs = std::filesystem;
        std::error_code ec;
        if (!fs::is_directory(fs::symlink_status(dir, ec))) return;
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) unlock(it->path());
    }

private:
    std::filesystem::path path_;
};

// Every byte of the file; "" if it cannot be read.
inline std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace testing_support
