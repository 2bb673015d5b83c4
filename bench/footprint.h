#pragma once
// What a run costs beside the bytes: CPU per typed key, start-up to the
// first screen, and the load of the largest file, each beside ncurses or a
// program written as C would, in the same run, rounds of them interleaved.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace bench {

double median(std::vector<double> values);

// CPU nanoseconds per typed key, medians over the rounds.
struct KeyCpu {
    double mnemovar = 0, curses = 0;
};
std::optional<KeyCpu> cpuPerKey(const std::string& term, const std::filesystem::path& work, int rounds,
                                std::string& error);

// Milliseconds from the start of the program to its first screen shown,
// medians over the rounds: mnemovar's title, an ncurses program drawing the
// same screen, and a bare writer of mnemovar's bytes for it.
struct StartUp {
    double mnemovar = 0, curses = 0, bare = 0;
};
std::optional<StartUp> startUp(const std::string& term, const std::filesystem::path& work, int rounds,
                               std::string& error);

// The largest file the program accepts (999 pairs of 32,767-character
// lines): milliseconds from Enter at the file name to waiting for a key
// again, with the peak memory; beside a read-and-split of the same file.
struct LargestFile {
    std::uint64_t fileBytes = 0;
    double mnemovarMs = 0, floorMs = 0;
    std::uint64_t mnemovarKb = 0, floorKb = 0;
};
std::optional<LargestFile> largestFile(const std::string& term, const std::filesystem::path& work, int rounds,
                                       std::string& error);

}  // namespace bench
