/*
 * Cuts a fuzzer's raw bytes into text fields without copying them, and ends the process with one
 * line on standard error when an invariant is broken.
 */
#include "support.h"

#include <cstdio>
#include <cstdlib>

namespace fuzz {

namespace {
std::string inputName;
}

void fail(std::string_view what, const std::string& detail) {
    std::fprintf(stderr, "invariant broken: %.*s%s%s%s%s\n", static_cast<int>(what.size()), what.data(),
                 detail.empty() ? "" : ": ", detail.c_str(), inputName.empty() ? "" : " in ",
                 inputName.c_str());
    std::abort();
}

void setInputName(std::string name) { inputName = std::move(name); }

std::string_view bytes(const std::uint8_t* data, std::size_t size) {
    return size == 0 ? std::string_view{} : std::string_view(reinterpret_cast<const char*>(data), size);
}

// Never returns an empty list: "" gives one empty field and "a\n" gives "a" and "", so the first
// field can be read unchecked. The views point into the caller's bytes.
std::vector<std::string_view> fields(std::string_view text) {
    std::vector<std::string_view> out;
    for (;;) {
        const std::size_t cut = text.find('\n');
        out.push_back(text.substr(0, cut));
        if (cut == std::string_view::npos) return out;
        text.remove_prefix(cut + 1);
    }
}

std::string escaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        // Where char is signed, 0xE9 would otherwise print as ffffffe9.
        const auto b = static_cast<unsigned char>(c);
        // The backslash is escaped too, so a typed "\x0a" shows as \x5cx0a and differs from a real
        // newline.
        if (b >= 32 && b < 127 && b != '\\') {
            out += c;
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", b);
            out += buf;
        }
    }
    return out;
}

}  // namespace fuzz
