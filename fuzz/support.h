#pragma once
// What every fuzz target shares: the report of a broken invariant and the cut
// of the fuzzer's bytes into fields.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// Reports the broken invariant and aborts, so that libFuzzer keeps the input
// and a replay test fails.
[[noreturn]] void fail(std::string_view what, const std::string& detail = {});
inline void check(bool holds, std::string_view what) {
    if (!holds) fail(what);
}

// The input being replayed, named in a report; libFuzzer names its own.
void setInputName(std::string name);

// The bytes as text, and cut at every '\n' (the last field runs to the end).
std::string_view bytes(const std::uint8_t* data, std::size_t size);
std::vector<std::string_view> fields(std::string_view text);

// Bytes shown with C escapes, for a report.
std::string escaped(std::string_view text);

// The fuzzer's bytes, one at a time; 0 once they run out.
struct Bytes {
    std::string_view s;
    std::size_t at = 0;
    bool left() const { return at < s.size(); }
    std::uint8_t next() { return left() ? static_cast<std::uint8_t>(s[at++]) : 0; }
};

}  // namespace fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
