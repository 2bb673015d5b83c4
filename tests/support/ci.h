// Tests that need root or a package: skipped where they are missing, but CI
// has them, so there such a test fails instead.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace testing_support {

inline bool underCi() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string_view(ci) == "true";
}

}  // namespace testing_support

// In a test body: skips it, or fails it under CI, saying what is missing.
#define SKIP_UNLESS_CI(reason)                                                   \
    do {                                                                          \
        if (::testing_support::underCi()) FAIL() << (reason) << " (CI has it)"; \
        GTEST_SKIP() << (reason);                                                 \
    } while (0)
