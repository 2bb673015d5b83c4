// The elitepitch binary run as a child, its standard output and its printer
// (a file or a command named by LPT1) read back byte for byte.
#include <gtest/gtest.h>

#include "support/mnemovar_session.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves it to the program to declare this variable; the constructor of Child copies the
// test's own environment from it.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string Binary = MNEMOVAR_BINARY_DIR "/elitepitch/elitepitch";
const std::string Message = "Your printer has been initialized for Elite printing (i.e. 12 cpi)";

// Gives n empty lines as the program writes them, each a CR and an LF, so lineEnds(24) is 48
// bytes.
std::string lineEnds(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "\r\n";
    return s;
}

// The whole screen of a good run: 48 bytes of line ends, the 66 of the message, 2 to end its line
// and 44 below it, 160 in all. The tests cut this string by byte offset, so a change in any part
// moves their numbers.
const std::string FullScreen = lineEnds(24) + Message + "\r\n" + lineEnds(22);

using testing_support::readFile;
using testing_support::writeFile;

// What the child gets as descriptor 1. Only Pipe and File can be read back; with Closed there is
// no descriptor at all, with BrokenPipe writes have no reader, and with FullDevice the open works
// but each write fails for lack of space.
enum class Stdout { Pipe, File, Closed, BrokenPipe, FullDevice };

using EnvChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

// Describes one run. Each setter returns the object itself, so a test can chain them on a
// temporary and pass the result straight to run().
struct Launch {
    std::vector<std::string> args;
    EnvChanges env;  // changes to the test's environment; no value removes the variable
    Stdout out = Stdout::Pipe;
    std::optional<rlim_t> fileSizeLimit;  // as prlimit --fsize sets it: SIGXFSZ keeps its default
    std::optional<uid_t> user;
    std::string program = Binary;

    Launch& withArgs(std::vector<std::string> a) { args = std::move(a); return *this; }
    Launch& set(const std::string& name, std::optional<std::string> value) {
        env.emplace_back(name, std::move(value));
        return *this;
    }
    Launch& with(const EnvChanges& changes) {
        env.insert(env.end(), changes.begin(), changes.end());
        return *this;
    }
    Launch& to(Stdout o) { out = o; return *this; }
    Launch& roomOnDisk(rlim_t bytes) { fileSizeLimit = bytes; return *this; }
    Launch& asUser(uid_t id) { user = id; return *this; }
    Launch& running(std::string path) { program = std::move(path); return *this; }
};

// One run of the program in its own process group.
class Child {
public:
    Child(const Launch& launch, const fs::path& outFile)
        : outFile_(outFile), toFile_(launch.out == Stdout::File) {
        // Later changes of a name win.
        std::vector<std::pair<std::string, std::optional<std::string>>> changes;
        // An earlier entry of the same name is dropped before the new one is added. With LPT1 set
        // to the printer file and then to no value, only the second is left, and the child gets no
        // LPT1.
        for (const auto& change : launch.env) {
            std::erase_if(changes, [&](const auto& c) { return c.first == change.first; });
            changes.push_back(change);
        }
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('='));
            bool changed = false;
            // Any change of the name drops the inherited entry, even one without a value; the loop
            // below adds back only those that have one.
            for (const auto& change : changes) changed |= change.first == name;
            if (!changed) env.push_back(entry);
        }
        for (const auto& [name, value] : changes)
            if (value) env.push_back(name + "=" + *value);
        std::vector<std::string> args{launch.program};
        args.insert(args.end(), launch.args.begin(), launch.args.end());
        // execve needs arrays of char pointers that end in a null. The pointers lead into the
        // strings of v, so args and env must stay alive and unchanged until the child has called
        // it.
        auto pointers = [](std::vector<std::string>& v) {
            std::vector<char*> p;
            for (auto& s : v) p.push_back(s.data());
            p.push_back(nullptr);
            return p;
        };
        auto argv = pointers(args);
        auto envp = pointers(env);

        int ends[2] = {-1, -1};
        if (launch.out == Stdout::Pipe || launch.out == Stdout::BrokenPipe) {
            // Close-on-exec keeps both pipe ends out of the program; the copy dup2 makes as
            // descriptor 1 does not carry the flag and stays open. Otherwise the program would
            // hold a read end of its own output.
            if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
            // With no read end left anywhere, every write breaks the pipe.
            if (launch.out == Stdout::BrokenPipe) ::close(std::exchange(ends[0], -1));
        }
        // Stays -1 for Closed, is the pipe's write end for the two pipe kinds, and is replaced by
        // the opened file or device for the others.
        int outFd = ends[1];
        if (launch.out == Stdout::File)
            outFd = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (launch.out == Stdout::FullDevice) outFd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);

        pid_ = ::fork();
        if (pid_ == 0) {
            ::setpgid(0, 0);
            if (launch.out == Stdout::Closed)
                ::close(1);
            else
                ::dup2(outFd, 1);
            // An ignored signal stays ignored across execve. Setting these back to the default
            // makes the run independent of how the tests were started, for instance in the
            // background with SIGINT ignored.
            for (int sig : {SIGINT, SIGQUIT, SIGPIPE}) std::signal(sig, SIG_DFL);
            if (launch.fileSizeLimit) {
                std::signal(SIGXFSZ, SIG_DFL);
                // Set after the fork, so the test itself is not limited. The limit counts for each
                // file by itself: with room for 48 bytes of screen, the two bytes for the printer
                // file still fit.
                const rlimit limit{*launch.fileSizeLimit, *launch.fileSizeLimit};
                ::setrlimit(RLIMIT_FSIZE, &limit);
            }
            // The group goes first, since a process that has given up root may no longer change
            // it. Exit code 126 marks a failure here, 127 a program that could not be started.
            if (launch.user && (::setgid(*launch.user) != 0 || ::setuid(*launch.user) != 0)) ::_exit(126);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        // The parent must give up its write end, or the pipe would never report its end and
        // readUpTo would wait until its deadline.
        if (outFd >= 0) ::close(outFd);
        // Is -1 for every kind but Pipe, so readUpTo then returns at once with nothing.
        readFd_ = ends[0];
    }

    ~Child() {
        if (readFd_ >= 0) ::close(readFd_);
        // A failed fork leaves -1 here, which must not be turned into a process number for kill.
        if (pid_ > 0) {
            // Also ends what it left running, such as a printer command.
            ::kill(-pid_, SIGKILL);
            // Collects the killed child so that it does not stay a zombie. After finish() has seen
            // it end, its number is no longer ours to wait for.
            if (!reaped_) ::waitpid(pid_, nullptr, 0);
        }
    }

    // Reads the pipe until it has given n bytes in all, or ends.
    std::string readUpTo(std::size_t n) {
        // A program that hangs gives a short result and a failed comparison instead of a test that
        // never ends.
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        // n counts from the start of the run, not from this call: out_ keeps what earlier calls
        // read. After readUpTo(114), a call with npos adds the remaining 46 bytes of a full screen
        // and returns all 160.
        while (readFd_ >= 0 && out_.size() < n && Clock::now() < deadline) {
            pollfd ready{readFd_, POLLIN, 0};
            // Waits at most a tenth of a second at a time, so that the deadline is looked at even
            // when nothing arrives.
            if (::poll(&ready, 1, 100) <= 0) continue;
            char buf[4096];
            // Never takes more than was asked for. What follows stays in the pipe, so a test can
            // compare the result exactly even if the program has already written more.
            const ssize_t got = ::read(readFd_, buf, std::min(sizeof buf, n - out_.size()));
            if (got <= 0) {
                ::close(std::exchange(readFd_, -1));
                break;
            }
            out_.append(buf, static_cast<std::size_t>(got));
        }
        return out_;
    }

    // Goes to the program alone, not to its process group, so a printer command it started is not
    // hit by the same signal.
    void signal(int sig) { ::kill(pid_, sig); }

    struct Result {
        int exitCode = -1;  // -1 if it did not exit by itself
        int termSignal = 0;
        std::string out;    // all it wrote, from the pipe or the file
    };

    // Waits for the end of the run and gives its outcome. The pipe is emptied first, since a
    // program blocked on a full pipe would never exit.
    Result finish() {
        readUpTo(std::string::npos);
        Result result;
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        int status = 0;
        // Polls instead of blocking, so that a run that does not end fails the test after 30
        // seconds. The result then keeps exit code -1, and the destructor kills the process.
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (Clock::now() > deadline) {
                ADD_FAILURE() << "elitepitch did not end";
                return result;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        reaped_ = true;
        if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) result.termSignal = WTERMSIG(status);
        // The file is read only now that the program has ended and can write no more to it.
        result.out = toFile_ ? readFile(outFile_) : out_;
        return result;
    }

private:
    fs::path outFile_;
    bool toFile_;
    pid_t pid_ = -1;
    // The read end of the pipe, or -1 when there is none or its end has been reached.
    int readFd_ = -1;
    bool reaped_ = false;
    std::string out_;
};

class ElitepitchTest : public ::testing::Test {
protected:
    // LPT1 is the printer file unless the launch says otherwise.
    Child::Result run(Launch launch) {
        // Put in front because later changes of a name win: an LPT1 set by the test, even one
        // without a value, replaces this default.
        launch.env.insert(launch.env.begin(), {"LPT1", printerFile.string()});
        Child child(launch, dir / "stdout.txt");
        return child.finish();
    }

    fs::path script(const std::string& name, const std::string& body) {
        const fs::path path = dir / name;
        writeFile(path, "#!/bin/sh\n" + body);
        fs::permissions(path, fs::perms::owner_all);
        return path;
    }

    // The number is text because its leading zeros are printed: "002" here goes with exit code 2,
    // which the tests get with std::stoi.
    static std::string report(const std::string& number, const std::string& at) {
        return "Runtime error " + number + " at " + at + ".\r\n";
    }

    // Must stay above the two paths, which are initialised from it in the order of declaration.
    testing_support::TempDir temp;
    const fs::path dir = temp.path();
    const fs::path printerFile = dir / "lpt1.prn";
};

TEST_F(ElitepitchTest, CompleteRunWritesTheScreenAndTheCommandOnly) {
    ASSERT_EQ(Message.size(), 66u);
    ASSERT_EQ(FullScreen.size(), 160u);
    struct Case {
        std::string label;
        Stdout out;
        std::vector<std::string> args;
    };
    const std::vector<Case> cases = {
        {"pipe", Stdout::Pipe, {}},
        {"file", Stdout::File, {}},
        {"arguments ignored", Stdout::Pipe, {"/dev/null", "--help", "-x"}},
    };
    // The text already in the file must survive: each run appends its two bytes, so after three
    // runs the file holds "before" and three copies of the command.
    writeFile(printerFile, "before");
    std::string printed = "before";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto result = run(Launch().withArgs(c.args).to(c.out));
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.out, FullScreen);
        printed += "\x1bM";
        EXPECT_EQ(readFile(printerFile), printed);
    }
}

TEST_F(ElitepitchTest, FailedOpenLeavesScreenAndPrinterAlone) {
    struct Case {
        std::string label;
        std::optional<std::string> lpt1;
        std::string number;
        EnvChanges env;
    };
    writeFile(dir / "plain", "");
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // Zeroed, and the copy below leaves out the last byte, so the path always ends in a null.
    // Binding makes a socket file, which exists but cannot be opened as a file.
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    (dir / "sock").string().copy(addr.sun_path, sizeof addr.sun_path - 1);
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    fs::create_directory(dir / "empty");
    const std::vector<Case> cases = {
        {"missing folder", (dir / "missing/lpt1.prn").string(), "002", {}},
        {"file as folder", (dir / "plain/lpt1.prn").string(), "003", {}},
        {"folder", dir.string(), "005", {}},
        {"socket", (dir / "sock").string(), "152", {}},
        {"missing command", "|" + (dir / "no-such-command").string() + " -x", "162", {}},
        {"bar alone", "|", "162", {}},
        {"no spooler", std::nullopt, "162", {{"PATH", (dir / "empty").string()}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto result = run(Launch().with(c.env).set("LPT1", c.lpt1));
        // The report is all there is: the open comes before the first of the 24 line ends.
        EXPECT_EQ(result.out, report(c.number, "0000:0010"));
        EXPECT_EQ(result.exitCode, std::stoi(c.number));
    }
    ::close(sock);
    EXPECT_FALSE(fs::exists(dir / "missing"));
    EXPECT_FALSE(fs::exists(printerFile));
}

TEST_F(ElitepitchTest, PrinterOpenRefusedToAnOrdinaryUser) {
    // Only root may switch the child to another user; without that the constructor's child would
    // end with 126 before the program starts.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the program as another user";
    // The user can run a copy of the program but cannot reach the printer file.
    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::create_directory(dir / "bin");
    fs::copy_file(Binary, dir / "bin/elitepitch");
    fs::create_directory(dir / "private");
    fs::permissions(dir / "private", fs::perms::owner_all);
    const auto result = run(Launch()
                                .set("LPT1", (dir / "private/lpt1.prn").string())
                                .asUser(65534)
                                .running((dir / "bin/elitepitch").string()));
    EXPECT_EQ(result.out, report("005", "0000:0010"));
    EXPECT_EQ(result.exitCode, 5);
}

TEST_F(ElitepitchTest, PrinterFailureComesAfterTheLinesAbove) {
    struct Case {
        std::string label;
        std::optional<std::string> lpt1;
        std::string number;
        EnvChanges env;
    };
    // Reads the whole job before it refuses, so only the exit status tells of the failure. Its
    // words on standard error must not turn up in the program's output, which is compared exactly.
    script("refuses.sh", "cat > /dev/null\necho 'queue disabled' >&2\nexit 1\n");
    fs::create_directory(dir / "bin");
    writeFile(dir / "bin/lp", "#!/bin/sh\ncat > /dev/null\nexit 1\n");
    fs::permissions(dir / "bin/lp", fs::perms::owner_all);
    // All of these open without an error and fail only once the command is sent, hence the 24 line
    // ends before the report. In the last case the folder with the refusing lp leads PATH, and the
    // rest is kept so that its cat is found.
    const std::vector<Case> cases = {
        {"out of paper", "/dev/full", "159", {}},
        {"command that does not read", "|false", "160", {}},
        {"command that refuses the job", "|" + (dir / "refuses.sh").string(), "160", {}},
        {"spooler that refuses the job", std::nullopt, "160",
         {{"PATH", (dir / "bin").string() + ":" + std::getenv("PATH")}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto result = run(Launch().with(c.env).set("LPT1", c.lpt1));
        EXPECT_EQ(result.out, lineEnds(24) + report(c.number, "0000:0051"));
        EXPECT_EQ(result.exitCode, std::stoi(c.number));
    }
}

TEST_F(ElitepitchTest, CommandIsAcceptedBeforeTheMessage) {
    // A printer command slow to take the job: its output appears only when it ends.
    const fs::path job = dir / "job";
    // The rename makes the job file appear whole or not at all. Had the program shown its message
    // without waiting for the command to end, the file would still be missing when it is read
    // below.
    script("slow.sh", "cat > \"$1.part\"\nsleep 0.3\nmv \"$1.part\" \"$1\"\n");
    Child child(Launch().set("LPT1", "|" + (dir / "slow.sh").string() + " " + job.string()), dir / "unused");
    const std::string upToMessage = lineEnds(24) + Message;
    EXPECT_EQ(child.readUpTo(upToMessage.size()), upToMessage);
    EXPECT_EQ(readFile(job), "\x1bM");
    const auto result = child.finish();
    EXPECT_EQ(result.out, FullScreen);
    EXPECT_EQ(result.exitCode, 0);
}

TEST_F(ElitepitchTest, FullDiskStopsTheScreenOutput) {
    struct Case {
        rlim_t room;
        int exitCode;
        std::string printed;
    };
    // The sizes lie on both sides of each step. 25 stops within the first 48 bytes, before the
    // printer; 48 holds just those, so the command is printed and the message fails; 159 lacks the
    // last byte, and 160 holds everything.
    const std::vector<Case> cases = {
        {0, 101, ""},        {25, 101, ""},        {48, 101, "\x1bM"}, {50, 101, "\x1bM"},
        {117, 101, "\x1bM"}, {159, 101, "\x1bM"}, {160, 0, "\x1bM"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("room for " + std::to_string(c.room) + " bytes");
        // The program appends, so what an earlier case printed would otherwise be counted again.
        fs::remove(printerFile);
        const auto result = run(Launch().to(Stdout::File).roomOnDisk(c.room));
        EXPECT_EQ(result.exitCode, c.exitCode);
        // The report does not fit either: the output is what had room.
        EXPECT_EQ(result.out, FullScreen.substr(0, c.room));
        EXPECT_EQ(readFile(printerFile), c.printed);
    }
}

TEST_F(ElitepitchTest, ScreenThatCannotBeWrittenStopsBeforeThePrinter) {
    struct Case {
        std::string label;
        Stdout out;
        int exitCode;
    };
    const std::vector<Case> cases = {
        {"closed", Stdout::Closed, 6},
        {"broken pipe", Stdout::BrokenPipe, 160},
        {"full device", Stdout::FullDevice, 160},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove(printerFile);
        const auto result = run(Launch().to(c.out));
        // SIGPIPE has its default action when the program starts, so an exit code instead of a
        // signal shows that the program deals with the broken pipe itself.
        EXPECT_EQ(result.termSignal, 0);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(readFile(printerFile), "");
    }
}

TEST_F(ElitepitchTest, BreakEndsTheRunAtOnceWithoutAReport) {
    for (int sig : {SIGINT, SIGQUIT}) {
        SCOPED_TRACE(strsignal(sig));
        // The printer command never ends, so the run waits at the printer.
        Child child(Launch().set("LPT1", "|sleep 60"), dir / "unused");
        // These 48 bytes come just before the printer step, so having them shows that the program
        // has got that far before the signal is sent.
        ASSERT_EQ(child.readUpTo(48), lineEnds(24));
        child.signal(sig);
        const auto result = child.finish();
        // The program exits with a code of its own rather than dying from the signal, and the
        // output below gains neither a report nor the message.
        EXPECT_EQ(result.exitCode, 255);
        EXPECT_EQ(result.out, lineEnds(24));
    }
}

}  // namespace
