#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "drill/menu.h"
#include "runtime/runtime.h"
#include "support/scripted_console.h"

namespace testing_support {

// The drill program over a scripted console, with its store.
struct ProgramHarness {
    using Kind = ScriptedConsole::Event::Kind;

    ScriptedConsole con;
    rt::Runtime runtime{con};
    std::unique_ptr<drill::PairStore> store = std::make_unique<drill::PairStore>();

    // Operations start in the colour the menu leaves: yellow.
    ProgramHarness() { con.screen().setColour(14); }

    // Runs the menu loop until the script ends; returns the program handed off to, or "".
    std::string runMenu() {
        return con.run([&] { drill::mainMenu(runtime, *store); });
    }
    std::string run(const std::function<void()>& fn) { return con.run(fn); }

    void setPairs(const std::vector<std::pair<std::string, std::string>>& pairs) {
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            store->pair(static_cast<int>(i) + 1).question = pairs[i].first;
            store->pair(static_cast<int>(i) + 1).answer = pairs[i].second;
        }
        store->pairCount = static_cast<int>(pairs.size());
    }

    const plat::TextScreen& screen() { return con.screen(); }
    std::string row(int r) { return trimmedRow(con.screen(), r); }
    std::string at(int r, int c, std::size_t n) { return textAt(con.screen(), r, c, n); }
    int fg(int r, int c) { return con.screen().cell(r, c).fg; }
    std::uint8_t ch(int r, int c) { return con.screen().cell(r, c).ch; }
    // The first row, from 1 down, whose text starts with the given text; 0 if none.
    int rowStarting(const std::string& text) {
        for (int r = 1; r <= 25; ++r)
            if (con.screen().rowText(r).rfind(text, 0) == 0) return r;
        return 0;
    }
};

class ProgramTest : public ::testing::Test, public ProgramHarness {};

}  // namespace testing_support
