#include "printer/port.h"
#include "os/process.h"

#include <gtest/gtest.h>

#include "support/failing_printers.h"
#include "support/files.h"
#include "support/scoped_env.h"

#include <cerrno>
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
        return script("capture.sh",
                      "out=$1; shift\n"
                      "printf '%s\\n' \"$@\" > \"$out.args\"\n"
                      "where=$(readlink /proc/$$/fd/1)\n"
                      "echo \"$where\" > \"$out.stdout\"\n"
                      "cat >> \"$out\"\n");
    }

    testing_support::TempDir temp;
    const fs::path dir = temp.path();
};

TEST_F(PrinterTest, FileIsAppendedToByEachOpen) {
    const fs::path file = dir / "lpt1.prn";
    writeFile(file, "earlier\r\n");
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
    auto port = PrinterPort::open();
    ASSERT_TRUE(port.write("x").ok());
    ASSERT_TRUE(port.close().ok());
    EXPECT_EQ(readFile(file), "x");
    EXPECT_EQ(port.messagePrefix(), "printer LPT1 (" + file.string() + ")");
}

TEST_F(PrinterTest, CommandGetsItsWordsAndEveryByteUnchanged) {
    const fs::path out = dir / "job";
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

// The command and the spooler's lp are looked up in PATH, where an empty
// element never stands for the current folder.
TEST_F(PrinterTest, EmptyPathElementNeverRunsAProgramInTheCurrentFolder) {
    const fs::path here = dir / "here";
    fs::create_directories(here);
    fs::create_directories(dir / "empty");
    testing_support::writeScript(here / "lp", "cat > /dev/null\necho ran > " + (dir / "ran").string() + "\n");
    const testing_support::CurrentDir cwd(here);
    ScopedEnv path("PATH", ":" + (dir / "empty").string());
    ScopedEnv stateHome("XDG_STATE_HOME", (dir / "state").string());
    for (const std::string setting : {"|lp", "", "lp:office"}) {
        SCOPED_TRACE(setting);
        auto port = PrinterPort::open(setting);
        PrinterStatus status = port.openStatus();
        if (status.ok()) status = port.write("x\r\n");
        if (status.ok()) status = port.close();
        EXPECT_EQ(status.number, static_cast<int>(DeviceError::GeneralFailure)) << status.message;
        EXPECT_NE(status.message.find("cannot start lp: No such file or directory"), std::string::npos)
            << status.message;
        EXPECT_FALSE(fs::exists(dir / "ran")) << "./lp ran";
    }
}

TEST_F(PrinterTest, PrinterNeverTakesAClosedStandardStream) {
    const fs::path out = dir / "job";
    const fs::path file = dir / "lpt1.prn";
    const int savedIn = ::dup(0);
    ASSERT_GE(savedIn, 0);
    ::close(0);
    auto filePort = PrinterPort::open(file.string());
    auto commandPort = PrinterPort::open("|" + captureScript().string() + " " + out.string());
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
    ASSERT_EQ(::symlink("loop-b", (dir / "loop-a").c_str()), 0);
    ASSERT_EQ(::symlink("loop-a", (dir / "loop-b").c_str()), 0);
    script("refuses.sh", "cat > /dev/null\necho\necho 'queue is disabled' >&2\nexit 1\n");
    script("killed.sh", "cat > /dev/null\nkill -9 $$\n");
    script("reads-a-line.sh", "head -n 1 > /dev/null\n");
    testing_support::TerminalLine line;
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
        for (std::size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, dir.string());
        return text;
    };
    const std::string big(1 << 20, 'x');
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string setting = expand(c.setting);
        auto port = PrinterPort::open(setting);
        PrinterStatus failure = port.openStatus();
        if (c.stage != Stage::Open) {
            ASSERT_TRUE(failure.ok()) << failure.message;
            if (c.stage == Stage::Later) {
                ASSERT_TRUE(port.write("first line\r\n").ok());
                c.breakPrinter();
            }
            failure = port.write(big);
            limit.reset();
            if (c.stage == Stage::Close) {
                ASSERT_TRUE(failure.ok()) << failure.message;
                failure = port.close();
            }
        }
        EXPECT_EQ(failure.kind, c.kind) << failure.message;
        EXPECT_EQ(failure.number, c.number) << failure.message;
        EXPECT_EQ(failure.message.rfind(port.messagePrefix() + ": ", 0), 0u) << failure.message;
        EXPECT_EQ(port.messagePrefix(), "printer LPT1 (" + setting + ")");
        EXPECT_NE(failure.message.find(expand(c.says)), std::string::npos) << failure.message;
        if (c.stage == Stage::Open) {
            // The failure stays pending: nothing is sent, the same failure comes back.
            EXPECT_EQ(port.write("x").message, failure.message);
            EXPECT_EQ(port.close().message, failure.message);
        }
        if (c.stage != Stage::Open && c.stage != Stage::Close && setting.front() == '|') {
            EXPECT_FALSE(port.close().ok()) << "a lost job counts as printed";
        }
    }
    EXPECT_FALSE(fs::exists(dir / "missing"));
    EXPECT_FALSE(fs::exists("/dev/mnemovar-no-such-printer"));
}

// A command that ends without reading its whole job has not printed it, however
// quickly the job went into the pipe.
TEST_F(PrinterTest, CommandThatLeavesTheJobUnreadFailsEveryTime) {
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
    ASSERT_GE(reader, 0);
    auto read = PrinterPort::open(fifo.string());
    ASSERT_TRUE(read.openStatus().ok()) << read.openStatus().message;
    ASSERT_TRUE(read.write("x").ok());
    char got = 0;
    EXPECT_EQ(::read(reader, &got, 1), 1);
    EXPECT_EQ(got, 'x');
    EXPECT_TRUE(read.close().ok());
    ::close(reader);
}

TEST_F(PrinterTest, EndingThePrinterCommandsEndsARunningJob) {
    auto port = PrinterPort::open("|sleep 30");
    ASSERT_TRUE(port.openStatus().ok());
    ASSERT_TRUE(port.write("x").ok());
    plat::endChildPrograms();
    const auto status = port.close();
    EXPECT_EQ(status.number, static_cast<int>(DeviceError::WriteFault));
    EXPECT_NE(status.message.find("sleep was ended by signal 15"), std::string::npos) << status.message;
}

}  // namespace
