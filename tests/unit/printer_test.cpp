/*
 * Runs PrinterPort against files, devices, FIFOs, terminal lines and shell scripts, and checks
 * both what arrives and which status comes back. A setting that starts with a bar runs a command,
 * an empty, blank or "lp:" one goes to the spooler, and others name a file or device. A test opens
 * a port, looks at openStatus(), writes and closes; a failure may show at each of these steps.
 * PATH, LPT1 and LPT1_TIMEOUT steer the port through the environment, so the ScopedEnv objects
 * have to be in place before the calls that depend on them. The last test checks how the timeout
 * is read.
 */
#include "printer/port.h"
#include "printer/printer_wait.h"
#include "os/descriptor.h"
#include "os/process.h"

#include <gtest/gtest.h>

#include "support/failing_printers.h"
#include "support/process_probe.h"
#include "support/files.h"
#include "support/scoped_env.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using plat::DeviceError;
using plat::PrinterPort;
using plat::PrinterStatus;
using Kind = PrinterStatus::Kind;

using testing_support::readFile;
using testing_support::writeFile;
using testing_support::ScopedEnv;

// Includes NUL, line ends and bytes above 0x7F, so a job that is cut at a NUL or has its text
// converted shows up. The counter is an int because a char could not reach 256.
std::string everyByte() {
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    return bytes;
}

// A scratch folder with small shell scripts standing in for printer commands.
class PrinterTest : public ::testing::Test {
protected:
    // A test that a broken pipe does not kill needs the default action in place.
    void SetUp() override { std::signal(SIGPIPE, SIG_DFL); }

    fs::path script(const std::string& name, const std::string& body) {
        return testing_support::writeScript(dir / name, body);
    }

    // Reads its input into the file named by its first argument, its other
    // arguments one a line into that name plus ".args", and notes its stdout.
    fs::path captureScript() {
        // $$ is the script's own process even inside $( ), so readlink sees the script's stdout
        // and not the pipe of the substitution. The job is appended, so each use needs an output
        // name of its own.
        return script("capture.sh",
                      "out=$1; shift\n"
                      "printf '%s\\n' \"$@\" > \"$out.args\"\n"
                      "where=$(readlink /proc/$$/fd/1)\n"
                      "echo \"$where\" > \"$out.stdout\"\n"
                      "cat >> \"$out\"\n");
    }

    // Has to stay above dir, which is initialised from it; members are initialised in the order
    // they are declared.
    testing_support::TempDir temp;
    const fs::path dir = temp.path();
};

TEST_F(PrinterTest, FileIsAppendedToByEachOpen) {
    const fs::path file = dir / "lpt1.prn";
    writeFile(file, "earlier\r\n");
    // Each piece goes through a port of its own, so the second open must neither truncate the file
    // nor start at its beginning. The carriage returns are kept in a file.
    for (const std::string bytes : {"\x1bM", "line\r\n"}) {
        auto port = PrinterPort::open(file.string());
        ASSERT_TRUE(port.openStatus().ok()) << port.openStatus().message;
        EXPECT_TRUE(port.write(bytes).ok());
        EXPECT_TRUE(port.close().ok());
    }
    EXPECT_EQ(readFile(file), "earlier\r\n\x1bMline\r\n");
}

TEST_F(PrinterTest, LptSettingInTheEnvironmentIsUsed) {
    const fs::path file = dir / "env.prn";
    ScopedEnv lpt1("LPT1", file.string());
    // Without an argument the setting comes from LPT1, so the variable has to be set before this
    // call.
    auto port = PrinterPort::open();
    ASSERT_TRUE(port.write("x").ok());
    ASSERT_TRUE(port.close().ok());
    EXPECT_EQ(readFile(file), "x");
    EXPECT_EQ(port.messagePrefix(), "printer LPT1 (" + file.string() + ")");
}

TEST_F(PrinterTest, CommandGetsItsWordsAndEveryByteUnchanged) {
    const fs::path out = dir / "job";
    // Runs of blanks, a tab and a blank at the end only part the words: the script gets the output
    // name, "first" and "second", and no empty argument.
    auto port = PrinterPort::open("|" + captureScript().string() + "  " + out.string() + "\tfirst   second ");
    ASSERT_TRUE(port.openStatus().ok()) << port.openStatus().message;
    ASSERT_TRUE(port.write(everyByte()).ok());
    ASSERT_TRUE(port.write("\x1bM").ok());
    const auto status = port.close();
    ASSERT_TRUE(status.ok()) << status.message;
    EXPECT_EQ(readFile(out), everyByte() + "\x1bM");
    EXPECT_EQ(readFile(out.string() + ".args"), "first\nsecond\n");
    EXPECT_EQ(readFile(out.string() + ".stdout"), "/dev/null\n");
}

// The command, the spooler's lp and lpstat are looked up in PATH, where an
// empty element, wherever it stands, never stands for the current folder.
TEST_F(PrinterTest, EmptyPathElementNeverRunsAProgramInTheCurrentFolder) {
    const fs::path here = dir / "here";
    fs::create_directories(here);
    const std::string empty = (dir / "empty").string();
    fs::create_directories(empty);
    // Decoys: if one of them is run from the current folder, it leaves the file "ran" behind,
    // which is looked for after each case.
    for (const char* program : {"lp", "lpstat"})
        testing_support::writeScript(here / program, "cat > /dev/null\necho ran > " + (dir / "ran").string() + "\n");
    const testing_support::CurrentDir cwd(here);
    ScopedEnv stateHome("XDG_STATE_HOME", (dir / "state").string());
    // program is the one whose start must fail. Plain text for the spooler needs lp, while a job
    // with an escape sequence is expected to fail at lpstat already.
    struct Case {
        std::string setting, bytes, program;
    };
    const std::vector<Case> cases = {
        {"|lp", "x\r\n", "lp"},         {"", "x\r\n", "lp"},         {"lp:office", "x\r\n", "lp"},
        {"", "\x1bM", "lpstat"},        {"lp:office", "\x1bM", "lpstat"},
    };
    // "@" becomes a folder that exists but holds no programs, so the empty element stands first,
    // last or in the middle, or PATH has nothing but empty elements.
    for (const std::string shape : {":@", "@:", "@::@", "", "::"}) {
        std::string value = shape;
        for (std::size_t at; (at = value.find('@')) != std::string::npos;) value.replace(at, 1, empty);
        ScopedEnv path("PATH", value);
        for (const Case& c : cases) {
            SCOPED_TRACE("PATH=" + value + " LPT1=" + c.setting);
            auto port = PrinterPort::open(c.setting);
            // Keeps the first failure of the three steps, as the point where the program is
            // started depends on the setting and the bytes.
            PrinterStatus status = port.openStatus();
            if (status.ok()) status = port.write(c.bytes);
            if (status.ok()) status = port.close();
            EXPECT_EQ(status.number, static_cast<int>(DeviceError::GeneralFailure)) << status.message;
            EXPECT_NE(status.message.find("cannot start " + c.program + ": No such file or directory"), std::string::npos)
                << status.message;
            EXPECT_FALSE(fs::exists(dir / "ran")) << "./" << c.program << " ran";
        }
    }
}

// Blanks alone name no file: LPT1 is then as good as unset.
TEST_F(PrinterTest, BlanksAloneAreTheDefaultQueue) {
    const fs::path bin = dir / "bin";
    fs::create_directories(bin);
    testing_support::writeScript(bin / "lp", "cat >> " + (dir / "job").string() + "\n");
    // A port that took the blanks for a file name would create that file here, where the last
    // check of the loop looks for it.
    const testing_support::CurrentDir cwd(dir);
    ScopedEnv path("PATH", bin.string() + ":/usr/bin:/bin");
    ScopedEnv stateHome("XDG_STATE_HOME", (dir / "state").string());
    for (const std::string setting : {" ", "   ", "\t", " \t "}) {
        SCOPED_TRACE("\"" + setting + "\"");
        fs::remove(dir / "job");
        auto port = PrinterPort::open(setting);
        EXPECT_EQ(port.messagePrefix(), "printer LPT1 (default queue)");
        ASSERT_TRUE(port.openStatus().ok()) << port.openStatus().message;
        ASSERT_TRUE(port.write("x\r\n").ok());
        const auto status = port.close();
        EXPECT_TRUE(status.ok()) << status.message;
        // The spooler's text arrives without the carriage return: "x\r\n" becomes "x\n".
        EXPECT_EQ(readFile(dir / "job"), "x\n");
        EXPECT_FALSE(fs::exists(dir / setting)) << "a file with a blank name";
    }
}

TEST_F(PrinterTest, PrinterNeverTakesAClosedStandardStream) {
    const fs::path out = dir / "job";
    const fs::path file = dir / "lpt1.prn";
    // A new descriptor gets the lowest free number. With stdin closed that is 0, which the ports
    // must leave alone; the copy kept here brings stdin back afterwards.
    const int savedIn = ::dup(0);
    ASSERT_GE(savedIn, 0);
    ::close(0);
    auto filePort = PrinterPort::open(file.string());
    auto commandPort = PrinterPort::open("|" + captureScript().string() + " " + out.string());
    // Taken while both ports are open and before stdin is restored. The results are only checked
    // after that, so the test does not go on without its stdin.
    const bool stdinStillClosed = ::fcntl(0, F_GETFD) == -1;
    const auto fileWrite = filePort.write("to file");
    const auto commandWrite = commandPort.write("to command");
    const auto commandClose = commandPort.close();
    ::dup2(savedIn, 0);
    ::close(savedIn);

    EXPECT_TRUE(stdinStillClosed);
    EXPECT_TRUE(fileWrite.ok());
    EXPECT_TRUE(commandWrite.ok());
    EXPECT_TRUE(commandClose.ok()) << commandClose.message;
    EXPECT_EQ(readFile(out), "to command");
}

// Each way a printer fails, as it fails for a user, at the step where it must show.
TEST_F(PrinterTest, FailuresAreReportedWhereTheyHappen) {
    // Later: a write after the printer took a first line and then broke.
    enum class Stage { Open, Write, Later, Close };
    // number is an errno value where kind is System and a DeviceError value where it is Device.
    struct Case {
        std::string label;
        std::string setting;  // "@" stands for the scratch folder
        Stage stage;
        Kind kind;
        int number;
        std::string says;
        std::function<void()> breakPrinter = [] {};
    };
    writeFile(dir / "plain", "");
    const testing_support::SocketFile sock(dir / "sock");
    // Each link names the other, so following either one ends in ELOOP.
    ASSERT_EQ(::symlink("loop-b", (dir / "loop-a").c_str()), 0);
    ASSERT_EQ(::symlink("loop-a", (dir / "loop-b").c_str()), 0);
    // Reads the whole job first, so that the write succeeds and the refusal shows only at close.
    // The message has to quote the text from stderr.
    script("refuses.sh", "cat > /dev/null\necho\necho 'queue is disabled' >&2\nexit 1\n");
    script("killed.sh", "cat > /dev/null\nkill -9 $$\n");
    // Takes one line and ends, so the first write of a Later case succeeds and the big one after
    // it finds no reader.
    script("reads-a-line.sh", "head -n 1 > /dev/null\n");
    testing_support::TerminalLine line;
    // Set by the case with the size limit just before its big write, and empty for the others.
    std::optional<testing_support::FileSizeLimit> limit;
    const int notReady = static_cast<int>(DeviceError::NotReady);
    const int outOfPaper = static_cast<int>(DeviceError::OutOfPaper);
    const int writeFault = static_cast<int>(DeviceError::WriteFault);
    const int general = static_cast<int>(DeviceError::GeneralFailure);

    const std::vector<Case> cases = {
        {"missing folder", "@/missing/lpt1", Stage::Open, Kind::System, ENOENT, "cannot open: No such file"},
        {"file as folder", "@/plain/lpt1", Stage::Open, Kind::System, ENOTDIR, "cannot open"},
        {"folder", "@", Stage::Open, Kind::System, EISDIR, "cannot open"},
        {"links that point at each other", "@/loop-a", Stage::Open, Kind::System, ELOOP, "cannot open"},
        {"name longer than the system takes", "@/" + std::string(NAME_MAX + 1, 'n'), Stage::Open, Kind::System,
         ENAMETOOLONG, "cannot open"},
        {"missing device", "/dev/mnemovar-no-such-printer", Stage::Open, Kind::System, ENOENT, "cannot open"},
        {"socket", "@/sock", Stage::Open, Kind::Device, notReady, "not ready"},
        {"missing command", "|@/no-such-command -x", Stage::Open, Kind::Device, general,
         "cannot start @/no-such-command"},
        {"bar alone", "|", Stage::Open, Kind::Device, general, "no command"},
        {"bar and blanks", "| \t ", Stage::Open, Kind::Device, general, "no command"},
        {"full device", "/dev/full", Stage::Write, Kind::Device, outOfPaper, "out of paper"},
        {"command that stops reading", "|true", Stage::Write, Kind::Device, writeFault,
         "true stopped reading: true exited with status 0"},
        {"file at the size limit", "@/limited.prn", Stage::Later, Kind::Device, outOfPaper, "out of paper",
         [&] { limit.emplace(4096); }},
        {"terminal line that hung up", line.name(), Stage::Later, Kind::Device, writeFault, "write fault",
         [&] { line.hangUp(); }},
        {"command that stopped reading after a line", "|@/reads-a-line.sh", Stage::Later, Kind::Device, writeFault,
         "reads-a-line.sh stopped reading"},
        {"job refused", "|@/refuses.sh", Stage::Close, Kind::Device, writeFault,
         "refuses.sh exited with status 1: queue is disabled"},
        {"command killed", "|@/killed.sh", Stage::Close, Kind::Device, writeFault, "was ended by signal 9"},
    };
    const auto expand = [&](std::string text) {
        // Each round replaces the first "@" left, so the loop ends when none remains; the scratch
        // folder's own path must not contain one.
        for (std::size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, dir.string());
        return text;
    };
    // At 1 MiB this is far more than a pipe normally holds, so the write cannot finish while
    // nobody reads. It also passes the limit of 4096 set for one case.
    const std::string big(1 << 20, 'x');
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string setting = expand(c.setting);
        auto port = PrinterPort::open(setting);
        PrinterStatus failure = port.openStatus();
        if (c.stage != Stage::Open) {
            ASSERT_TRUE(failure.ok()) << failure.message;
            if (c.stage == Stage::Later) {
                // The printer has to work once before it is broken, so that the failure comes from
                // a port already in use.
                ASSERT_TRUE(port.write("first line\r\n").ok());
                c.breakPrinter();
            }
            failure = port.write(big);
            // Lifted right after the write, before any check can leave the test, so that the limit
            // does not reach later file output.
            limit.reset();
            if (c.stage == Stage::Close) {
                ASSERT_TRUE(failure.ok()) << failure.message;
                failure = port.close();
            }
        }
        EXPECT_EQ(failure.kind, c.kind) << failure.message;
        EXPECT_EQ(failure.number, c.number) << failure.message;
        // rfind with position 0 looks only at the start, so this checks that the message begins
        // with the prefix.
        EXPECT_EQ(failure.message.rfind(port.messagePrefix() + ": ", 0), 0u) << failure.message;
        EXPECT_EQ(port.messagePrefix(), "printer LPT1 (" + setting + ")");
        EXPECT_NE(failure.message.find(expand(c.says)), std::string::npos) << failure.message;
        if (c.stage == Stage::Open) {
            // The failure stays pending: nothing is sent, the same failure comes back.
            EXPECT_EQ(port.write("x").message, failure.message);
            EXPECT_EQ(port.close().message, failure.message);
        }
        // When a command failed during the write, close() must not report success for the same
        // job, even if the command itself exited with status 0, as true does.
        if (c.stage != Stage::Open && c.stage != Stage::Close && setting.front() == '|') {
            EXPECT_FALSE(port.close().ok()) << "a lost job counts as printed";
        }
    }
    // The failed opens must not have created the folder or the device they did not find.
    EXPECT_FALSE(fs::exists(dir / "missing"));
    EXPECT_FALSE(fs::exists("/dev/mnemovar-no-such-printer"));
}

// A command that ends without reading its whole job has not printed it, however
// quickly the job went into the pipe.
TEST_F(PrinterTest, CommandThatLeavesTheJobUnreadFailsEveryTime) {
    // Repeated because the outcome depends on timing: the 34 bytes fit into the pipe, so the write
    // may succeed before the command has ended, or fail after it. Either way the write or the
    // close must report the fault.
    for (int run = 0; run < 30; ++run) {
        SCOPED_TRACE(run);
        auto port = PrinterPort::open("|true");
        ASSERT_TRUE(port.openStatus().ok());
        PrinterStatus status = port.write("THIS IS QUESTION AND ANSWER # 1 \r\n");
        if (status.ok()) status = port.close();
        EXPECT_EQ(status.number, static_cast<int>(DeviceError::WriteFault));
        EXPECT_NE(status.message.find("true stopped reading"), std::string::npos) << status.message;
    }
}

TEST_F(PrinterTest, FifoThatNobodyReadsIsNotReadyAtOnce) {
    const fs::path fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto port = PrinterPort::open(fifo.string());
    EXPECT_EQ(port.openStatus().kind, Kind::Device);
    EXPECT_EQ(port.openStatus().number, static_cast<int>(DeviceError::NotReady));
    // With a reader it prints.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    // Opened without blocking, the reading end does not wait for a writer to appear.
    ASSERT_GE(reader, 0);
    auto read = PrinterPort::open(fifo.string());
    ASSERT_TRUE(read.openStatus().ok()) << read.openStatus().message;
    ASSERT_TRUE(read.write("x").ok());
    char got = 0;
    // The reader does not block, so the byte has to be in the FIFO when write() returns. The
    // leading :: is needed because the port named read hides the function.
    EXPECT_EQ(::read(reader, &got, 1), 1);
    EXPECT_EQ(got, 'x');
    EXPECT_TRUE(read.close().ok());
    ::close(reader);
}

// A wait that notes how often the port waited and moved on, and cancels
// once cancelWhen holds, if it is given.
class NotingWait final : public plat::PrinterWait {
public:
    explicit NotingWait(std::function<bool()> cancelWhen = {}) : cancelWhen_(std::move(cancelWhen)) {}
    // Counts the call, then asks cancelWhen_ before any waiting, so a condition that already holds
    // cancels at once. Otherwise plainWait() does the waiting and its outcome is passed on.
    Outcome wait(const Stall& stall) override {
        ++waits;
        if (cancelWhen_ && cancelWhen_()) return Outcome::Cancel;
        // A cancel to come looks again soon.
        Stall shorter = stall;
        // The condition is looked at only on entry, so a long wait would delay the cancel. The
        // earlier of the two times is taken, which never moves the port's own deadline back.
        if (cancelWhen_) shorter.until = std::min(stall.until, Clock::now() + std::chrono::milliseconds(10));
        return plat::plainWait().wait(shorter);
    }
    void moving() override { ++moves; }
    int waits = 0, moves = 0;

private:
    std::function<bool()> cancelWhen_;
};

// A printer that takes nothing is given up on, after LPT1_TIMEOUT without
// progress or when the wait cancels, as not ready; a command is ended with
// all it started, even one that ignores SIGTERM.
TEST_F(PrinterTest, PrinterThatTakesNothingIsGivenUpOn) {
    enum class Stage { Write, Close };
    struct Case {
        std::string label;
        std::string setting;  // "@" stands for the scratch folder
        Stage stage;
        std::string ended;    // what the message says was done with a command
    };
    const fs::path pidFile = dir / "printer.pid";
    // exec keeps the process number, so the number noted by $$ is also that of the sleep that
    // follows.
    const std::string notePid = "echo $$ > " + pidFile.string() + "\n";
    script("never-reads.sh", notePid + "exec sleep 60\n");
    // An ignored signal stays ignored across exec, so the sleep does not react to SIGTERM either
    // and has to be ended in another way.
    script("ignores-term.sh", "trap '' TERM\n" + notePid + "exec sleep 60\n");
    script("reads-then-waits.sh", notePid + "cat > /dev/null\nexec sleep 60\n");
    // $! is the number of the sleep in the background, not of the script. The check below
    // therefore shows that a program started by the command is ended too.
    script("its-own-program-waits.sh", "sleep 60 &\necho $! > " + pidFile.string() + "\ncat > /dev/null\nwait\n");
    fs::create_directories(dir / "bin");
    testing_support::writeScript(dir / "bin/lp", "cat > /dev/null\n" + notePid + "exec sleep 60\n");
    const fs::path fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Held open but never read from: opening the FIFO for writing then succeeds, and the write
    // stalls once the FIFO is full.
    const plat::Descriptor fifoReader(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    ASSERT_TRUE(fifoReader);
    testing_support::TerminalLine line;
    ScopedEnv path("PATH", (dir / "bin").string() + ":" + std::getenv("PATH"));
    ScopedEnv stateHome("XDG_STATE_HOME", (dir / "state").string());
    const std::vector<Case> cases = {
        {"command that never reads", "|@/never-reads.sh", Stage::Write, "; @/never-reads.sh was ended"},
        {"command that ignores SIGTERM", "|@/ignores-term.sh", Stage::Write, "; @/ignores-term.sh was ended"},
        {"command that reads all, then waits", "|@/reads-then-waits.sh", Stage::Close, "; @/reads-then-waits.sh was ended"},
        {"command whose own program waits", "|@/its-own-program-waits.sh", Stage::Close,
         "; @/its-own-program-waits.sh was ended"},
        {"spooler whose lp never ends", "", Stage::Close, "; lp was ended"},
        {"FIFO that nobody reads", "@/fifo", Stage::Write, ""},
        {"terminal line that nobody reads", line.name(), Stage::Write, ""},
    };
    const auto expand = [&](std::string text) {
        for (std::size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, dir.string());
        return text;
    };
    const std::string big(1 << 20, 'x');
    for (const auto& c : cases) {
        for (const bool cancel : {false, true}) {
            SCOPED_TRACE(c.label + (cancel ? ", cancelled" : ", timed out"));
            // The cancel condition looks for a number in this file, so one left by an earlier
            // round would cancel before the new command has started.
            fs::remove(pidFile);
            // A cancelled round runs with the variable unset and so with the long default, which
            // keeps the timeout from ending the wait before the cancel does.
            ScopedEnv timeout("LPT1_TIMEOUT", cancel ? std::nullopt : std::optional<std::string>("0.3"));
            // Cancelled once the command has started.
            NotingWait wait;
            if (cancel) {
                // A command is cancelled only after it has noted its number, so that there is a
                // process to check. A FIFO or terminal line has none and cancels at the first
                // wait. With ec, a file not yet there is no exception.
                wait = NotingWait([&] {
                    std::error_code ec;
                    const auto size = fs::file_size(pidFile, ec);
                    return c.ended.empty() || (!ec && size > 0);
                });
            }
            auto port = PrinterPort::open(expand(c.setting));
            ASSERT_TRUE(port.openStatus().ok()) << port.openStatus().message;
            // The Close cases send a small job that their command reads in full, so the stall
            // comes only when the port waits for the command to end.
            PrinterStatus status = port.write(c.stage == Stage::Write ? big : "x\r\n", wait);
            if (c.stage == Stage::Close) {
                ASSERT_TRUE(status.ok()) << status.message;
                status = port.close(wait);
            }
            EXPECT_EQ(status.kind, Kind::Device) << status.message;
            EXPECT_EQ(status.number, static_cast<int>(DeviceError::NotReady)) << status.message;
            // The whole message is compared. After a timeout the part in brackets reads "no
            // progress in 0.3 seconds; .../never-reads.sh was ended"; for a FIFO or terminal line
            // it stops after "seconds".
            EXPECT_EQ(status.message, port.messagePrefix() + ": not ready (" +
                                          (cancel ? "cancelled" : "no progress in 0.3 seconds") + expand(c.ended) + ")");
            EXPECT_GE(wait.waits, 1);
            EXPECT_GE(wait.moves, 1);
            if (!c.ended.empty()) {
                const pid_t printer = testing_support::notedPid(pidFile);
                ASSERT_GT(printer, 0);
                // Signalled by now; what it started may take a moment to go.
                EXPECT_TRUE(testing_support::processEnded(printer, std::chrono::seconds(2))) << "still running";
                // Cleans up when the check above has failed, so that no sleep is left running
                // after the test.
                if (!testing_support::processEnded(printer, std::chrono::milliseconds(0))) ::kill(printer, SIGKILL);
            }
            port.close();
        }
    }
}

// Each byte the printer takes is progress: a slow reader is waited for as
// long as it keeps reading.
TEST_F(PrinterTest, SlowReaderThatKeepsReadingIsNoStall) {
    const fs::path out = dir / "out";
    constexpr int Size = 1024 * 1024;
    // Takes 32 KiB and then sleeps 0.05 seconds: 1 MiB needs 32 rounds, at least 1.6 seconds in
    // all, while each pause is far below the timeout of 1 second. The file is created first
    // because wc reads it before the first round, and fullblock makes dd collect a whole block
    // from the pipe.
    script("slow.sh", ": > " + out.string() + "\n"
                      "while [ $(wc -c < " + out.string() + ") -lt " + std::to_string(Size) + " ]; do\n"
                      "  dd bs=32768 count=1 iflag=fullblock status=none >> " + out.string() + "\n"
                      "  sleep 0.05\n"
                      "done\n");
    ScopedEnv timeout("LPT1_TIMEOUT", "1");
    NotingWait wait;
    auto port = PrinterPort::open("|" + (dir / "slow.sh").string());
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(port.write(std::string(Size, 'x'), wait).ok());
    const auto status = port.close(wait);
    EXPECT_TRUE(status.ok()) << status.message;
    // Guards the test itself: had the job taken less than the timeout, it would not show that
    // progress starts the count anew.
    EXPECT_GT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << "too quick to show it";
    EXPECT_GT(wait.waits, 0);
    EXPECT_EQ(fs::file_size(out), static_cast<std::uintmax_t>(Size));
}

// A command that leaves a program of its own running in its process group
// when it ends: that program ends with the printout, whether the job was
// printed or not, and does not outlive it.
TEST_F(PrinterTest, WhatACommandLeftRunningEndsWithThePrintout) {
    const fs::path pidFile = dir / "left.pid";
    for (const int exitStatus : {0, 3}) {
        SCOPED_TRACE(exitStatus);
        fs::remove(pidFile);
        // The script does not wait for its sleep; it ends as soon as cat has read the job. The two
        // exit statuses cover a job that was printed and one that failed.
        const fs::path command = script("leaves-one.sh", "sleep 60 &\necho $! > '" + pidFile.string() +
                                                             "'\ncat > /dev/null\nexit " + std::to_string(exitStatus) + "\n");
        auto port = PrinterPort::open("|" + command.string());
        ASSERT_TRUE(port.openStatus().ok()) << port.openStatus().message;
        ASSERT_TRUE(port.write("job\r\n").ok());
        // Read before close(), while the sleep should still be running, so that its end can be put
        // down to the close.
        const pid_t left = testing_support::notedPid(pidFile);
        ASSERT_GT(left, 0);
        EXPECT_EQ(port.close().ok(), exitStatus == 0);
        if (!testing_support::processEnded(left, std::chrono::seconds(2))) {
            ADD_FAILURE() << "what the command left outlives the printout";
            ::kill(left, SIGKILL);
        }
    }
}

TEST_F(PrinterTest, EndingThePrinterCommandsEndsARunningJob) {
    auto port = PrinterPort::open("|sleep 30");
    ASSERT_TRUE(port.openStatus().ok());
    // sleep does not read its input, but one byte fits into the pipe, so the write succeeds and
    // the job is still running.
    ASSERT_TRUE(port.write("x").ok());
    plat::endChildPrograms();
    const auto status = port.close();
    // Ended from outside, by signal 15, which is SIGTERM, the command counts as a write fault and
    // not as "not ready", the status for a stall.
    EXPECT_EQ(status.number, static_cast<int>(DeviceError::WriteFault));
    EXPECT_NE(status.message.find("sleep was ended by signal 15"), std::string::npos) << status.message;
}

}  // namespace

// LPT1_TIMEOUT in seconds, to the nearest millisecond; anything that is not
// a number of seconds above 0 and at most a day is the default.
TEST(PrinterTimeout, ReadsSecondsAndFallsBackOnAnythingElse) {
    using std::chrono::milliseconds;
    const milliseconds fallback{30'000};
    // 0.0004 seconds would round to 0 but gives 1 ms, the least a valid value yields, and 1.2345
    // is 1234.5 ms and goes up to 1235. A point needs digits after it but not before, so ".5" is
    // read and "5." is not. One day, 86400, is still taken. The 400 nines are more than a double
    // can hold and must fall back too.
    const struct {
        std::optional<std::string> value;
        milliseconds expected;
    } cases[] = {
        {std::nullopt, fallback},     {"2", milliseconds{2000}},     {"0.3", milliseconds{300}},
        {"2.5", milliseconds{2500}},  {".5", milliseconds{500}},     {"0.0004", milliseconds{1}},
        {"1.2345", milliseconds{1235}}, {"007", milliseconds{7000}}, {"86400", milliseconds{86'400'000}},
        {"86400.1", fallback},        {"0", fallback},               {"0.000", fallback},
        {"", fallback},               {"5.", fallback},              {"-1", fallback},
        {"1e3", fallback},            {"1,5", fallback},             {" 2", fallback},
        {std::string(400, '9'), fallback},
    };
    for (const auto& c : cases) {
        testing_support::ScopedEnv timeout("LPT1_TIMEOUT", c.value);
        EXPECT_EQ(plat::printerTimeout(), c.expected) << (c.value ? "\"" + *c.value + "\"" : "unset");
    }
}
