#pragma once
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

namespace testing_support {

// A locale built with localedef under the build folder, for LOCPATH, so that
// a test does not depend on the locales the system happens to have.
// Returns the folder, or "" when localedef cannot build it.
inline std::string builtLocale(const std::string& input, const std::string& charmap,
                               const std::string& name) {
    const auto dir = std::filesystem::path(MNEMOVAR_BINARY_DIR) / "test-locales";
    std::filesystem::create_directories(dir);
    const auto locale = dir / name;
    if (std::filesystem::exists(locale / "LC_CTYPE")) return dir.string();
    // Built aside and renamed, as tests running at once may build it too.
    const auto aside = dir / (name + ".part" + std::to_string(getpid()));
    const std::string build = "localedef -i " + input + " -f " + charmap + " '" + aside.string() +
                              "' >/dev/null 2>&1";
    // localedef may warn about the charmap and still build it.
    [[maybe_unused]] int status = std::system(build.c_str());
    std::error_code ec;
    if (std::filesystem::exists(aside / "LC_CTYPE")) std::filesystem::rename(aside, locale, ec);
    std::filesystem::remove_all(aside, ec);
    return std::filesystem::exists(locale / "LC_CTYPE") ? dir.string() : "";
}

// This process's LC_CTYPE set to a locale for the life of the object, and C
// after it; active() says whether the system has the locale.
class CtypeLocale {
public:
    explicit CtypeLocale(const char* name) : active_(std::setlocale(LC_CTYPE, name) != nullptr) {}
    ~CtypeLocale() { std::setlocale(LC_CTYPE, "C"); }
    CtypeLocale(const CtypeLocale&) = delete;
    CtypeLocale& operator=(const CtypeLocale&) = delete;
    bool active() const { return active_; }

private:
    bool active_;
};

}  // namespace testing_support
