// A save in place (the file has other hard links) against what else happens
// meanwhile: an ending signal, and another save of the same file.
#include "runtime/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "os/ways_out.h"
#include "support/files.h"

namespace {

using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

// The lines a save writes, and the bytes they make.
std::vector<std::string> linesOf(std::size_t count, char c) { return std::vector<std::string>(count, std::string(98, c)); }
std::string bytesOf(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\r\n";
    return bytes;
}

void save(const std::string& name, const std::vector<std::string>& lines) {
    auto file = rt::OutputFile::create(name);
    for (const auto& line : lines) file.writeLine(line);
    file.close();
}

// Runs body in a forked child: its exit status, the number of a RuntimeError it
// raised, or 255 for anything else.
pid_t startChild(const std::function<void()>& body) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    int status = 0;
    try {
        body();
    } catch (const rt::RuntimeError& e) {
        status = e.number();
    } catch (...) {
        status = 255;
    }
    ::_exit(status);
}

int waitStatus(pid_t pid) {
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid ? status : -1;
}

class InPlaceSaveTest : public ::testing::Test {
protected:
    void SetUp() override {
        writeFile(name_, earlier_);
        ASSERT_EQ(::link(name_.c_str(), (dir_.path() / "OTHER.DTA").c_str()), 0);
    }

    TempDir dir_;
    const std::string name_ = (dir_.path() / "TALO.DTA").string();
    const std::string earlier_ = std::string(200 * 100, 'E');
};

// Holds every ftruncate of the calling process (and of the threads it starts
// later) until the test lets it go on: a seccomp filter hands the call to a
// thread of the process, which reports it and waits for the word.
class TruncateHeld {
public:
    TruncateHeld() {
        if (::pipe(reached_) != 0 || ::pipe(goOn_) != 0) throw std::runtime_error("pipe failed");
    }
    ~TruncateHeld() {
        for (int fd : {reached_[0], reached_[1], goOn_[0], goOn_[1]}) ::close(fd);
    }
    TruncateHeld(const TruncateHeld&) = delete;
    TruncateHeld& operator=(const TruncateHeld&) = delete;

    // In the child, before the save.
    void install() {
        ::close(reached_[0]);
        ::close(goOn_[1]);
        sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_ftruncate, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
        if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) ::_exit(201);
        const int listener = static_cast<int>(
            ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &program));
        if (listener < 0) ::_exit(202);
        // The thread takes no signal, so that one sent to the process waits
        // for a thread that does.
        sigset_t all, was;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &was);
        std::thread([this, listener] {
            seccomp_notif call{};
            if (::ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, &call) != 0) return;
            char word = 'T';
            if (::write(reached_[1], &word, 1) != 1 || ::read(goOn_[0], &word, 1) != 1) return;
            seccomp_notif_resp answer{};
            answer.id = call.id;
            answer.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
            ::ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, &answer);  // gone if the call was abandoned
        }).detach();
        pthread_sigmask(SIG_SETMASK, &was, nullptr);
    }

    // In the test: waits until the child is in ftruncate.
    bool reached() {
        ::close(reached_[1]);
        char word = 0;
        return ::read(reached_[0], &word, 1) == 1;
    }
    void goOn() {
        const char word = 'C';
        EXPECT_EQ(::write(goOn_[1], &word, 1), 1);
    }

private:
    int reached_[2];
    int goOn_[2];
};

// Whether the process holds sig blocked and pending, from /proc/PID/status.
bool holdsSignal(pid_t pid, int sig) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    const unsigned long long bit = 1ULL << (sig - 1);
    bool blocked = false, pending = false;
    for (std::string line; std::getline(status, line);) {
        const auto mask = [&](const char* field) {
            return line.rfind(field, 0) == 0 && (std::stoull(line.substr(std::string(field).size()), nullptr, 16) & bit);
        };
        blocked = blocked || mask("SigBlk:");
        pending = pending || mask("ShdPnd:") || mask("SigPnd:");
    }
    return blocked && pending;
}

// An ending signal between the write and the truncation finds the earlier
// file or the new one, never the new contents followed by the earlier tail.
TEST_F(InPlaceSaveTest, AnEndingSignalLeavesTheEarlierFileOrTheNewOne) {
    const std::vector<std::string> lines = linesOf(50, 'N');
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        writeFile(name_, earlier_);
        TruncateHeld truncate;
        const pid_t child = startChild([&] {
            truncate.install();
            plat::waysOut::catchEndings();
            save(name_, lines);
        });
        ASSERT_TRUE(truncate.reached());
        ASSERT_EQ(::kill(child, sig), 0);
        // The signal ends the child at once, or it is held until the save is done.
        int status = 0;
        pid_t ended = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 && !holdsSignal(child, sig) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        truncate.goOn();
        if (ended == 0) status = waitStatus(child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "status " << status;
        const std::string now = readFile(name_);
        EXPECT_TRUE(now == earlier_ || now == bytesOf(lines))
            << now.size() << " bytes, of them " << now.find('E') << " before the earlier file's";
    }
}

// Another save holding the file: the save waits for it a while, then reports
// the file in use and leaves it as it is; one that lets go in time is waited for.
TEST_F(InPlaceSaveTest, AFileInUseIsWaitedForAWhileThenReported) {
    const int holder = ::open(name_.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    const auto start = std::chrono::steady_clock::now();
    try {
        save(name_, linesOf(3, 'N'));
        ADD_FAILURE() << "saved a file in use";
    } catch (const rt::RuntimeError& e) {
        EXPECT_EQ(e.number(), rt::err::PermissionDenied);
        EXPECT_EQ(std::string(e.what()), "Permission denied: " + name_ + " (in use by another program)");
    }
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(readFile(name_), earlier_);

    std::jthread release([holder] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ::close(holder);
    });
    try {
        save(name_, {"NEW"});
    } catch (const rt::RuntimeError& e) {
        ADD_FAILURE() << e.what();
    }
    EXPECT_EQ(readFile(name_), "NEW\r\n");
}

// Whether the process sleeps in clock_nanosleep, from /proc/PID/syscall.
bool sleeping(pid_t pid) {
    std::ifstream syscall("/proc/" + std::to_string(pid) + "/syscall");
    long number = -1;
    return static_cast<bool>(syscall >> number) && number == SYS_clock_nanosleep;
}

// Two runs saving the same file at once: the second waits until the first is
// done, both succeed, and the file holds one of the two saves whole.
TEST_F(InPlaceSaveTest, TwoSavesAtOnceLeaveOneOfThemWhole) {
    const std::vector<std::string> longer = linesOf(50, 'A'), shorter = linesOf(5, 'B');
    TruncateHeld truncate;
    const pid_t first = startChild([&] {
        truncate.install();
        save(name_, longer);
    });
    ASSERT_TRUE(truncate.reached());
    // The second save, while the first is between its write and its truncation.
    const pid_t second = startChild([&] { save(name_, shorter); });
    int status = 0;
    pid_t ended = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((ended = ::waitpid(second, &status, WNOHANG)) == 0 && !sleeping(second) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    truncate.goOn();
    const int firstStatus = waitStatus(first);
    if (ended == 0) status = waitStatus(second);
    EXPECT_TRUE(WIFEXITED(firstStatus) && WEXITSTATUS(firstStatus) == 0) << "status " << firstStatus;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    const std::string now = readFile(name_);
    EXPECT_TRUE(now == bytesOf(longer) || now == bytesOf(shorter))
        << now.size() << " bytes, " << std::count(now.begin(), now.end(), '\0') << " of them NUL";
}

}  // namespace
