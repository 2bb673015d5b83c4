// The README's table of Debian packages against the one list the scripts
// install from: scripts/debian_packages.txt, as scripts/deps.sh reads it.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/file_helpers.h"

namespace {

// For each script (run.sh is "run"), the packages named for it.
using Packages = std::map<std::string, std::set<std::string>>;

std::vector<std::string> cells(const std::string& row) {
    std::vector<std::string> out;
    std::istringstream in(row);
    std::string cell;
    std::getline(in, cell, '|');  // before the first bar
    while (std::getline(in, cell, '|')) out.push_back(cell);
    return out;
}

// The rows of the table headed "| for | Debian packages |": the script named
// in the first cell, the packages in the first code span of the second.
Packages readmeTable(const std::string& readme) {
    static const std::regex script("`([a-z_-]+)\\.sh`"), code("`([^`]*)`");
    Packages table;
    std::istringstream in(readme);
    std::string line;
    bool inTable = false;
    while (std::getline(in, line)) {
        if (!inTable) {
            inTable = line.rfind("| for | Debian packages |", 0) == 0;
            continue;
        }
        if (line.rfind('|', 0) != 0) break;
        const std::vector<std::string> row = cells(line);
        std::smatch name, packages;
        if (row.size() < 2 || !std::regex_search(row[0], name, script)) continue;  // the rule under the head
        EXPECT_TRUE(std::regex_search(row[1], packages, code)) << line;
        std::istringstream words(packages[1].str());
        for (std::string p; words >> p;) table[name[1]].insert(p);
    }
    return table;
}

Packages listed() {
    testing_support::ProcessOptions o;
    o.argv = {MNEMOVAR_SOURCE_DIR "/scripts/deps.sh", "--list"};
    o.out = testing_support::Stream::pipe();
    testing_support::ChildProcess deps(o);
    EXPECT_TRUE(deps.wait(std::chrono::seconds(10)));
    EXPECT_EQ(deps.exitCode(), 0);
    Packages list;
    std::istringstream lines(deps.stdoutText());
    for (std::string script, package; lines >> script >> package;) list[script].insert(package);
    return list;
}

// What a holds and b does not, joined with blanks.
std::string beyond(const std::set<std::string>& a, const std::set<std::string>& b) {
    std::string out;
    for (const std::string& p : a)
        if (!b.count(p)) out += (out.empty() ? "" : " ") + p;
    return out;
}

}  // namespace

TEST(ReadmePackages, TableNamesForEachScriptWhatTheListHolds) {
    const Packages readme = readmeTable(testing_support::readFile(MNEMOVAR_SOURCE_DIR "/README.md"));
    const Packages list = listed();
    ASSERT_FALSE(readme.empty()) << "README.md has no table headed | for | Debian packages |";
    ASSERT_FALSE(list.empty());
    std::set<std::string> scripts;
    for (const auto& [script, packages] : readme) scripts.insert(script);
    for (const auto& [script, packages] : list) scripts.insert(script);
    for (const std::string& script : scripts) {
        SCOPED_TRACE(script + ".sh");
        const auto named = readme.find(script), held = list.find(script);
        const std::set<std::string> none;
        const auto& inReadme = named == readme.end() ? none : named->second;
        const auto& inList = held == list.end() ? none : held->second;
        EXPECT_EQ(beyond(inReadme, inList), "") << "named by README.md, not in scripts/debian_packages.txt";
        EXPECT_EQ(beyond(inList, inReadme), "") << "in scripts/debian_packages.txt, not named by README.md";
    }
}
