// The file kept on the way out never takes the place of another: a name
// already taken (another run's, in the same second) gets the next number.
#include "os/kept_file.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "support/files.h"

namespace fs = std::filesystem;

namespace {

// The kept file's name for a time.
std::string nameAt(std::time_t t) {
    std::tm local{};
    localtime_r(&t, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    return std::string("unsaved-") + stamp + ".DTA";
}

// In a child, as the process that ends: keeps bytes in folder and writes
// them, after first(). What it wrote on standard error.
std::string keepInChild(const fs::path& folder, const std::string& bytes, const std::function<void()>& first) {
    int errors[2];
    if (::pipe(errors) != 0) return "no pipe";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(errors[1], STDERR_FILENO);
        plat::keptFile::setPlace({folder.string(), "unsaved", ".DTA", folder.string(), "kept in ", "not kept in "});
        plat::keptFile::keep(bytes);
        first();
        plat::keptFile::writeNow();
        ::_exit(0);
    }
    ::close(errors[1]);
    std::string text;
    char buf[512];
    for (ssize_t n; (n = ::read(errors[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
    ::close(errors[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return text;
}

}  // namespace

TEST(KeptFile, ANameTakenGetsTheNextNumberAndTheOtherFileStays) {
    testing_support::TempDir dir;
    const fs::path folder = dir.path() / "state" / "mnemovar";
    fs::create_directories(folder);
    // Every name of the next seconds is taken already.
    const std::time_t now = std::time(nullptr);
    std::set<std::string> taken;
    for (int s = 0; s < 5; ++s) {
        taken.insert(nameAt(now + s));
        testing_support::writeFile(folder / nameAt(now + s), "theirs");
    }
    const std::string line = keepInChild(folder, "Q\r\nA\r\n", [] {});
    std::string ours;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (taken.count(name)) {
            EXPECT_EQ(testing_support::readFile(entry.path()), "theirs") << name;
        } else {
            EXPECT_TRUE(ours.empty()) << "a second file of ours: " << name;
            ours = name;
        }
    }
    ASSERT_FALSE(ours.empty());
    EXPECT_TRUE(taken.count(ours.substr(0, ours.size() - 7) + ".DTA")) << ours;
    EXPECT_EQ(ours.substr(ours.size() - 7), "-02.DTA");
    EXPECT_EQ(testing_support::readFile(folder / ours), "Q\r\nA\r\n");
    EXPECT_EQ(line, "kept in " + (folder / ours).string() + "\n");
}

TEST(KeptFile, ATemporaryLeftByAnEarlierRunIsNoObstacle) {
    testing_support::TempDir dir;
    const fs::path folder = dir.path() / "mnemovar";
    const std::string line = keepInChild(folder, "Q\r\nA\r\n", [&] {
        fs::create_directories(folder);
        testing_support::writeFile(folder / (".unsaved-" + std::to_string(::getpid())), "left over");
    });
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(testing_support::readFile(files[0]), "Q\r\nA\r\n");
    EXPECT_EQ(line, "kept in " + files[0].string() + "\n");
}
