#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "os/process.h"

namespace {

using Paths = std::vector<std::string>;

TEST(ProgramCandidates, EmptyElementsAreSkippedNeverTheCurrentFolder) {
    struct Case {
        const char* program;
        std::optional<std::string> path;
        Paths expected;
    } cases[] = {
        {"MENUHOST", "/a:/b/", {"/a/MENUHOST", "/b/MENUHOST"}},
        {"MENUHOST", "", {}},
        {"MENUHOST", ":", {}},
        {"MENUHOST", "::/a::", {"/a/MENUHOST"}},
        {"MENUHOST", ":/a", {"/a/MENUHOST"}},
        {"MENUHOST", "/a:", {"/a/MENUHOST"}},
        {"MENUHOST", "rel", {"rel/MENUHOST"}},
        {"./MENUHOST", "/a", {"./MENUHOST"}},  // a slash: taken as it stands
        {"", "/a", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(plat::programCandidates(c.program, c.path), c.expected)
            << c.program << " PATH=" << c.path.value_or("(unset)");
    }
}

TEST(ProgramCandidates, NoPathAtAllUsesTheSystemDefault) {
    const Paths got = plat::programCandidates("sh", std::nullopt);
    ASSERT_FALSE(got.empty());
    for (const std::string& p : got) EXPECT_EQ(p.front(), '/') << p;
}

}  // namespace
