// The one PATH search of every program started (os/process.h), on any
// program name and PATH. Input: the name, then '\n' and the PATH; without a
// '\n', PATH is unset.
// - a name with a slash is taken as it stands, an empty name is nowhere;
// - otherwise the candidates are the name in each non-empty element of PATH,
//   in order, one for each: an empty element (or an empty PATH) never stands
//   for the current folder, so no candidate is the bare name or ./NAME unless
//   PATH says "." itself;
// - with no PATH, the search is the system's default path.
#include <string>
#include <unistd.h>
#include <vector>

#include "os/process.h"
#include "support.h"

namespace {

constexpr std::size_t MaxBytes = 2048;

std::vector<std::string> elements(std::string_view path) {
    std::vector<std::string> out;
    for (std::size_t at = 0; at <= path.size();) {
        std::size_t end = path.find(':', at);
        if (end == std::string_view::npos) end = path.size();
        out.emplace_back(path.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

std::string systemPath() {
    const std::size_t n = ::confstr(_CS_PATH, nullptr, 0);
    std::string path(n, '\0');
    if (n > 0) ::confstr(_CS_PATH, path.data(), n);
    if (!path.empty()) path.pop_back();
    return path.empty() ? "/bin:/usr/bin" : path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > MaxBytes) return 0;
    const std::vector<std::string_view> f = fuzz::fields(fuzz::bytes(data, size));
    const std::string program(f[0]);
    const std::optional<std::string> path = f.size() > 1 ? std::optional<std::string>(f[1]) : std::nullopt;
    const std::vector<std::string> got = plat::programCandidates(program, path);
    const std::string detail = "'" + fuzz::escaped(program) + "' PATH=" + (path ? "'" + fuzz::escaped(*path) + "'" : "unset");

    if (program.empty()) {
        if (!got.empty()) fuzz::fail("an empty name is nowhere", detail);
        return 0;
    }
    if (program.find('/') != std::string::npos) {
        if (got != std::vector<std::string>{program}) fuzz::fail("a name with a slash is taken as it stands", detail);
        return 0;
    }
    if (!path && got != plat::programCandidates(program, systemPath()))
        fuzz::fail("with no PATH the search is the system's default path", detail);

    std::vector<std::string> expected;
    bool saysHere = false;
    for (const std::string& element : elements(path.value_or(systemPath()))) {
        if (element.empty()) continue;
        saysHere = saysHere || element == "." || element == "./";
        expected.push_back(element + (element.back() == '/' ? "" : "/") + program);
    }
    if (got != expected) fuzz::fail("the name in each non-empty element of PATH, in order", detail);
    for (const std::string& candidate : got) {
        if (candidate == program || (!saysHere && candidate == "./" + program))
            fuzz::fail("an empty element never stands for the current folder", detail + " gave " + fuzz::escaped(candidate));
    }
    return 0;
}
