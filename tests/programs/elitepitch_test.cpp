// The elitepitch binary run as a child, its standard output and its printer
// (a file or a command named by LPT1) read back byte for byte.
#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/ci.h"
#include "support/files.h"
#include "support/process_probe.h"

#include <cerrno>
#include <climits>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const std::string Binary = MNEMOVAR_BINARY_DIR "/elitepitch/elitepitch";
const std::string Message = "Your printer has been initialized for Elite printing (i.e. 12 cpi)";

std::string lineEnds(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "\r\n";
    return s;
}

const std::string FullScreen = lineEnds(24) + Message + "\r\n" + lineEnds(22);

using testing_support::EnvChanges;
using testing_support::ProcessOptions;
using testing_support::readFile;
using testing_support::Stream;
using testing_support::writeFile;

// elitepitch with these arguments and changes to the test's environment, its
// standard output a pipe.
ProcessOptions elitepitch(EnvChanges env = {}, std::vector<std::string> args = {}) {
    ProcessOptions o;
    o.argv = {Binary};
    o.argv.insert(o.argv.end(), args.begin(), args.end());
    o.env = std::move(env);
    o.out = Stream::pipe();
    return o;
}

// A pipe whose read end is gone: every write to it breaks the pipe.
class BrokenPipe {
public:
    BrokenPipe() {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe2");
        ::close(ends[0]);
        writeEnd_ = ends[1];
    }
    ~BrokenPipe() { ::close(writeEnd_); }
    BrokenPipe(const BrokenPipe&) = delete;
    BrokenPipe& operator=(const BrokenPipe&) = delete;
    int writeEnd() const { return writeEnd_; }

private:
    int writeEnd_ = -1;
};

// One run of the program; the end of the object also ends what it left running,
// such as a printer command.
class Child {
public:
    explicit Child(const ProcessOptions& options) : out_(options.out), process_(options) {}

    // Reads the pipe until it has given n bytes in all, or ends.
    std::string readUpTo(std::size_t n) { return process_.readStdout(n, std::chrono::seconds(30)); }

    void signal(int sig) { process_.signal(sig); }

    struct Result {
        int exitCode = -1;  // -1 if it did not exit by itself
        int termSignal = 0;
        std::string out;    // all it wrote, from the pipe or the regular file
    };

    Result finish() {
        Result result;
        if (!process_.wait(std::chrono::seconds(30))) {
            ADD_FAILURE() << "elitepitch did not end";
            return result;
        }
        result.exitCode = process_.exitCode();
        result.termSignal = process_.termSignal();
        const bool toFile = out_.kind == Stream::Kind::File && fs::is_regular_file(out_.file);
        result.out = toFile ? readFile(out_.file) : process_.stdoutText();
        return result;
    }

private:
    Stream out_;
    testing_support::ChildProcess process_;
};

class ElitepitchTest : public ::testing::Test {
protected:
    // LPT1 is the printer file and the printer's pitch is kept in the test's
    // folder, unless the options say otherwise.
    Child::Result run(ProcessOptions o) {
        o.env.insert(o.env.begin(), {{"LPT1", printerFile.string()}, {"XDG_STATE_HOME", (dir / "state").string()}});
        Child child(o);
        return child.finish();
    }

    fs::path script(const std::string& name, const std::string& body) {
        return testing_support::writeScript(dir / name, body);
    }

    static std::string report(const std::string& number, const std::string& at) {
        return "Runtime error " + number + " at " + at + ".\r\n";
    }

    testing_support::TempDir temp;
    const fs::path dir = temp.path();
    const fs::path printerFile = dir / "lpt1.prn";
};

TEST_F(ElitepitchTest, CompleteRunWritesTheScreenAndTheCommandOnly) {
    ASSERT_EQ(Message.size(), 66u);
    ASSERT_EQ(FullScreen.size(), 160u);
    struct Case {
        std::string label;
        Stream out;
        std::vector<std::string> args;
    };
    const std::vector<Case> cases = {
        {"pipe", Stream::pipe(), {}},
        {"file", Stream::toFile(dir / "stdout.txt"), {}},
        {"arguments ignored", Stream::pipe(), {"/dev/null", "-x"}},
    };
    writeFile(printerFile, "before");
    std::string printed = "before";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ProcessOptions o = elitepitch({}, c.args);
        o.out = c.out;
        const auto result = run(o);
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
    const testing_support::SocketFile sock(dir / "sock");
    fs::create_directory(dir / "empty");
    ASSERT_EQ(::symlink("loop-b", (dir / "loop-a").c_str()), 0);
    ASSERT_EQ(::symlink("loop-a", (dir / "loop-b").c_str()), 0);
    fs::create_directories(dir / "unreadable/mnemovar/default-queue.pitch");
    const std::vector<Case> cases = {
        {"missing folder", (dir / "missing/lpt1.prn").string(), "003", {}},
        {"missing device", "/dev/mnemovar-no-such-printer", "002", {}},
        {"file as folder", (dir / "plain/lpt1.prn").string(), "003", {}},
        {"links that point at each other", (dir / "loop-a").string(), "003", {}},
        {"name longer than the system takes", (dir / std::string(NAME_MAX + 1, 'n')).string(), "003", {}},
        {"folder", dir.string(), "005", {}},
        {"socket", (dir / "sock").string(), "152", {}},
        {"missing command", "|" + (dir / "no-such-command").string() + " -x", "162", {}},
        {"bar alone", "|", "162", {}},
        {"printer's pitch that cannot be read", std::nullopt, "005",
         {{"XDG_STATE_HOME", (dir / "unreadable").string()}}},
        {"queue that is no name", "lp:two words", "162", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EnvChanges env = c.env;
        env.emplace_back("LPT1", c.lpt1);
        const auto result = run(elitepitch(env));
        EXPECT_EQ(result.out, report(c.number, "0000:0010"));
        EXPECT_EQ(result.exitCode, std::stoi(c.number));
    }
    EXPECT_FALSE(fs::exists(dir / "missing"));
    EXPECT_FALSE(fs::exists(printerFile));
}

TEST_F(ElitepitchTest, PrinterOpenRefusedToAnOrdinaryUser) {
    if (::geteuid() != 0) SKIP_UNLESS_CI("running the program as another user needs root");
    // The user can run a copy of the program but cannot reach or change the printer file.
    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::create_directory(dir / "bin");
    fs::copy_file(Binary, dir / "bin/elitepitch");
    fs::create_directory(dir / "private");
    fs::permissions(dir / "private", fs::perms::owner_all);
    writeFile(dir / "read-only.prn", "kept");
    fs::permissions(dir / "read-only.prn", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    for (const char* printer : {"private/lpt1.prn", "read-only.prn"}) {
        SCOPED_TRACE(printer);
        ProcessOptions o = elitepitch({{"LPT1", (dir / printer).string()}});
        o.argv[0] = (dir / "bin/elitepitch").string();
        o.user = 65534;
        const auto result = run(o);
        EXPECT_EQ(result.out, report("005", "0000:0010"));
        EXPECT_EQ(result.exitCode, 5);
    }
    EXPECT_FALSE(fs::exists(dir / "private/lpt1.prn"));
    EXPECT_EQ(readFile(dir / "read-only.prn"), "kept");
}

TEST_F(ElitepitchTest, PrinterFailureComesAfterTheLinesAbove) {
    struct Case {
        std::string label;
        std::optional<std::string> lpt1;
        std::string number;
        EnvChanges env;
        std::optional<rlim_t> room;  // on disk, for the printer file
        std::string defaultQueue = "system default destination: office";  // what lpstat -d says
    };
    script("refuses.sh", "cat > /dev/null\necho 'queue disabled' >&2\nexit 1\n");
    const fs::path pidFile = dir / "printer.pid";
    script("reads-then-waits.sh", "echo $$ > " + pidFile.string() + "\ncat > /dev/null\nexec sleep 60\n");
    // The spooler knows the queue office, and says what the case says of its default queue.
    fs::create_directories(dir / "bin");
    const EnvChanges soon = {{"LPT1_TIMEOUT", "0.3"}};
    const std::vector<Case> cases = {
        {"out of paper", "/dev/full", "159", {}, std::nullopt},
        {"printer file at the size limit", printerFile.string(), "159", {}, 1},
        {"command that does not read", "|false", "160", {}, std::nullopt},
        {"command that refuses the job", "|" + (dir / "refuses.sh").string(), "160", {}, std::nullopt},
        {"command that never reads", testing_support::stuckPrinterCommand(dir / "stuck.sh", pidFile), "152", soon,
         std::nullopt},
        {"command that reads all, then waits", "|" + (dir / "reads-then-waits.sh").string(), "152", soon, std::nullopt},
        {"queue that is not there", "lp:nowhere", "152", {}, std::nullopt},
        {"no default queue", std::nullopt, "152", {}, std::nullopt, "no system default destination"},
        {"printer's pitch that cannot be kept", std::nullopt, "002",
         {{"XDG_STATE_HOME", "/proc/self/mnemovar-test"}}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove(pidFile);
        testing_support::writeScript(dir / "bin/lpstat", "case $1 in\n"
                                                         "-d) echo '" + c.defaultQueue + "' ;;\n"
                                                         "-e) echo office ;;\n"
                                                         "esac\n");
        EnvChanges env = c.env;
        env.emplace_back("LPT1", c.lpt1);
        env.emplace_back("PATH", (dir / "bin").string() + ":" + std::getenv("PATH"));
        ProcessOptions o = elitepitch(env);
        o.fileSizeLimit = c.room;
        const auto result = run(o);
        EXPECT_EQ(result.out, lineEnds(24) + report(c.number, "0000:0051"));
        EXPECT_EQ(result.exitCode, std::stoi(c.number));
        // A printer command given up on is ended with the run.
        if (fs::exists(pidFile)) {
            const pid_t printer = testing_support::notedPid(pidFile);
            EXPECT_TRUE(testing_support::processEnded(printer));
            if (!testing_support::processEnded(printer, std::chrono::milliseconds(0))) ::kill(printer, SIGKILL);
        }
    }
}

// A FIFO whose reader reads nothing takes the bytes until it is full; a
// full one is not ready once LPT1_TIMEOUT has passed.
TEST_F(ElitepitchTest, PrinterThatTakesNothingIsNotReadyAfterTheTimeout) {
    const fs::path fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const int filler = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(filler, 0);
    const std::string block(4096, 'x');
    while (::write(filler, block.data(), block.size()) > 0) {
    }
    const auto start = std::chrono::steady_clock::now();
    const auto result = run(elitepitch({{"LPT1", fifo.string()}, {"LPT1_TIMEOUT", "0.5"}}));
    const auto took = std::chrono::steady_clock::now() - start;
    ::close(filler);
    ::close(reader);
    EXPECT_EQ(result.out, lineEnds(24) + report("152", "0000:0051"));
    EXPECT_EQ(result.exitCode, 152);
    EXPECT_GE(took, std::chrono::milliseconds(500));
}

// On a spooler queue the printer is a text printer: ESC M sets the pitch it
// keeps for the queue, and a job of that alone goes to no queue at all.
TEST_F(ElitepitchTest, TextPrinterKeepsElitePitchAndPrintsNothing) {
    fs::create_directory(dir / "bin");
    writeFile(dir / "bin/lp", "#!/bin/sh\ncat > " + (dir / "job").string() + "\n");
    fs::permissions(dir / "bin/lp", fs::perms::owner_all);
    // The spooler has both queues.
    testing_support::writeScript(dir / "bin/lpstat", "case $1 in\n"
                                                     "-d) echo 'system default destination: office' ;;\n"
                                                     "-e) echo office ;;\n"
                                                     "esac\n");
    const EnvChanges spooler = {{"PATH", (dir / "bin").string() + ":" + std::getenv("PATH")}};
    struct Case {
        std::optional<std::string> lpt1;
        std::string file;
    };
    for (const Case& c : {Case{std::nullopt, "default-queue.pitch"}, Case{"", "default-queue.pitch"},
                          Case{"lp:office", "queue-office.pitch"}}) {
        SCOPED_TRACE(c.file);
        fs::remove_all(dir / "state");
        EnvChanges env = spooler;
        env.emplace_back("LPT1", c.lpt1);
        const auto result = run(elitepitch(env));
        EXPECT_EQ(result.out, FullScreen);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(readFile(dir / "state/mnemovar" / c.file), "cpi 12\n");
        EXPECT_FALSE(fs::exists(dir / "job"));
    }
}

TEST_F(ElitepitchTest, CommandIsAcceptedBeforeTheMessage) {
    // A printer command slow to take the job: its output appears only when it ends.
    const fs::path job = dir / "job";
    script("slow.sh", "cat > \"$1.part\"\nsleep 0.3\nmv \"$1.part\" \"$1\"\n");
    Child child(elitepitch({{"LPT1", "|" + (dir / "slow.sh").string() + " " + job.string()}}));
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
    const std::vector<Case> cases = {
        {0, 101, ""},        {25, 101, ""},        {48, 101, "\x1bM"}, {50, 101, "\x1bM"},
        {117, 101, "\x1bM"}, {159, 101, "\x1bM"}, {160, 0, "\x1bM"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("room for " + std::to_string(c.room) + " bytes");
        fs::remove(printerFile);
        ProcessOptions o = elitepitch();
        o.out = Stream::toFile(dir / "stdout.txt");
        o.fileSizeLimit = c.room;
        const auto result = run(o);
        EXPECT_EQ(result.exitCode, c.exitCode);
        // The report does not fit either: the output is what had room.
        EXPECT_EQ(result.out, FullScreen.substr(0, c.room));
        EXPECT_EQ(readFile(printerFile), c.printed);
    }
}

TEST_F(ElitepitchTest, ScreenThatCannotBeWrittenStopsBeforeThePrinter) {
    struct Case {
        std::string label;
        Stream out;
        int exitCode;
    };
    const BrokenPipe broken;
    const std::vector<Case> cases = {
        {"closed", Stream::closed(), 6},
        {"broken pipe", Stream::descriptor(broken.writeEnd()), 160},
        {"full device", Stream::toFile("/dev/full"), 160},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove(printerFile);
        ProcessOptions o = elitepitch();
        o.out = c.out;
        const auto result = run(o);
        EXPECT_EQ(result.termSignal, 0);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(readFile(printerFile), "");
    }
}

// A break ends the run at once with 255 and no report; any other end comes as
// that signal. Either way the printer command that was running ends too, one
// that ignores SIGTERM included.
TEST_F(ElitepitchTest, BreakEndsTheRunAtOnceWithoutAReport) {
    for (const bool ignoresTerm : {false, true})
        for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGUSR1, SIGALRM}) {
            SCOPED_TRACE(std::string(strsignal(sig)) + (ignoresTerm ? ", printer ignoring SIGTERM" : ""));
            const fs::path pidFile = dir / ("printer-" + std::to_string(sig) + ".pid");
            fs::remove(pidFile);
            // The printer command never reads, so the run waits at the printer.
            Child child(elitepitch(
                {{"LPT1", testing_support::stuckPrinterCommand(dir / "stuck.sh", pidFile, ignoresTerm)}}));
            ASSERT_EQ(child.readUpTo(48), lineEnds(24));
            const pid_t printer = testing_support::notedPid(pidFile);
            ASSERT_GT(printer, 0);
            child.signal(sig);
            const auto result = child.finish();
            const bool isBreak = sig == SIGINT || sig == SIGQUIT;
            EXPECT_EQ(result.exitCode, isBreak ? 255 : -1);
            EXPECT_EQ(result.termSignal, isBreak ? 0 : sig);
            EXPECT_EQ(result.out, lineEnds(24));
            EXPECT_TRUE(testing_support::processEnded(printer));
            if (!testing_support::processEnded(printer, std::chrono::milliseconds(0))) ::kill(printer, SIGKILL);
        }
}

}  // namespace
