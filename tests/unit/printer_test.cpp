#include "printer/port.h"
#include "runtime/errors.h"
#include "runtime/printer.h"

#include <gtest/gtest.h>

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
#include <pty.h>
#include <sys/resource.h>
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
    EXPECT_EQ(port.name(), "printer LPT1 (" + file.string() + ")");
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

// A text printer: LPT1 unset, empty or lp:QUEUE, with a stand-in lp that
// notes its arguments and its input, and the pitch kept in the scratch folder.
class TextPrinterTest : public PrinterTest {
protected:
    void SetUp() override {
        PrinterTest::SetUp();
        fs::create_directory(bin);
        writeFile(bin / "lp",
                  "#!/bin/sh\n"
                  "echo \"$*\" >> " + jobs.string() + ".args\n"
                  "cat >> " + jobs.string() + "\n"
                  "echo 'request id is fake-1 (0 file(s))'\n");
        fs::permissions(bin / "lp", fs::perms::owner_all);
    }

    // Sends the bytes as one job; its close status.
    PrinterStatus job(const std::optional<std::string>& setting, const std::string& bytes) {
        ScopedEnv lpt1("LPT1", setting);
        auto port = PrinterPort::open();
        if (!port.openStatus().ok()) return port.openStatus();
        if (auto status = port.write(bytes); !status.ok()) return status;
        return port.close();
    }
    // job(), with what it wrote to standard error.
    std::pair<PrinterStatus, std::string> jobNoting(const std::optional<std::string>& setting,
                                                    const std::string& bytes) {
        const fs::path noted = dir / "stderr.txt";
        const int savedErr = ::dup(2);
        const int file = ::open(noted.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(file, 2);
        ::close(file);
        const auto status = job(setting, bytes);
        ::dup2(savedErr, 2);
        ::close(savedErr);
        return {status, readFile(noted)};
    }
    std::string kept(const std::string& file = "default-queue.pitch") {
        return readFile(state / "mnemovar" / file);
    }

    const fs::path bin = dir / "bin";
    const fs::path jobs = dir / "jobs";
    const fs::path state = dir / "state";
    ScopedEnv path_{"PATH", bin.string() + ":" + std::getenv("PATH")};
    ScopedEnv stateHome_{"XDG_STATE_HOME", state.string()};
};

TEST_F(TextPrinterTest, JobsGoToLpAsUtf8TextAtTheKeptPitch) {
    struct Case {
        std::optional<std::string> setting;
        std::string name, queueArgs, stateFile;
    };
    const std::vector<Case> cases = {
        {std::nullopt, "printer LPT1 (default queue)", "", "default-queue.pitch"},
        {"", "printer LPT1 (default queue)", "", "default-queue.pitch"},
        {"lp:office-2", "printer LPT1 (lp:office-2)", "-d office-2 ", "queue-office-2.pitch"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(state);
        fs::remove(jobs);
        fs::remove(jobs.string() + ".args");
        {
            ScopedEnv lpt1("LPT1", c.setting);
            EXPECT_EQ(PrinterPort::open().name(), c.name);
        }
        // Commands alone set the pitch and print nothing.
        ASSERT_TRUE(job(c.setting, "\x1bM").ok());
        EXPECT_FALSE(fs::exists(jobs));
        EXPECT_EQ(kept(c.stateFile), "cpi 12\n");

        const auto status = job(c.setting, "Caf\x82\r\n\xB0 \xAB\r\n");
        ASSERT_TRUE(status.ok()) << status.message;
        EXPECT_EQ(readFile(jobs), "Café\n░ ½\n");
        EXPECT_EQ(readFile(jobs.string() + ".args"),
                  c.queueArgs + "-o document-format=text/plain -o cpi=12 -o lpi=6\n");

        ASSERT_TRUE(job(c.setting, "\x1b@x").ok());
        EXPECT_EQ(kept(c.stateFile), "cpi 10\n");
        EXPECT_EQ(readFile(jobs.string() + ".args"),
                  c.queueArgs + "-o document-format=text/plain -o cpi=12 -o lpi=6\n" +
                  c.queueArgs + "-o document-format=text/plain -o cpi=10 -o lpi=6\n");
    }
}

TEST_F(TextPrinterTest, EachQueueKeepsItsOwnPitch) {
    ASSERT_TRUE(job("lp:a", "\x1bg").ok());
    ASSERT_TRUE(job("lp:b", "\x0f").ok());
    ASSERT_TRUE(job("lp:a", "x").ok());
    ASSERT_TRUE(job("lp:b", "y").ok());
    ASSERT_TRUE(job(std::nullopt, "z").ok());
    EXPECT_EQ(readFile(jobs.string() + ".args"),
              "-d a -o document-format=text/plain -o cpi=15 -o lpi=6\n"
              "-d b -o document-format=text/plain -o cpi=17 -o lpi=6\n"
              "-o document-format=text/plain -o cpi=10 -o lpi=6\n");
    EXPECT_FALSE(fs::exists(state / "mnemovar/default-queue.pitch"));
}

TEST_F(TextPrinterTest, KeptPitchThatMakesNoSenseIsResetWithANote) {
    fs::create_directories(state / "mnemovar");
    writeFile(state / "mnemovar/default-queue.pitch", "cpi 99\n");
    const auto [status, noted] = jobNoting(std::nullopt, "x");
    ASSERT_TRUE(status.ok()) << status.message;
    EXPECT_EQ(readFile(jobs.string() + ".args"), "-o document-format=text/plain -o cpi=10 -o lpi=6\n");
    EXPECT_EQ(kept(), "cpi 10\n");
    EXPECT_NE(noted.find((state / "mnemovar/default-queue.pitch").string() +
                         " held no pitch the printer knows; it is reset to pica (10 cpi)\n"),
              std::string::npos)
        << noted;
}

TEST_F(TextPrinterTest, NoteOnAKeptPitchSendsNoControlOfItsPath) {
    // ESC, a C1 CSI as a raw byte and in UTF-8, and a letter whose UTF-8 holds 0x9B.
    const fs::path home = dir / "st\x1b[2J\x9b" "31m\xc2\x9b" "32m\xc4\x9b";
    ScopedEnv stateHome("XDG_STATE_HOME", home.string());
    fs::create_directories(home / "mnemovar");
    writeFile(home / "mnemovar/default-queue.pitch", "cpi 99\n");
    const auto [status, noted] = jobNoting(std::nullopt, "x");
    ASSERT_TRUE(status.ok()) << status.message;
    EXPECT_NE(noted.find((dir / "st?[2J?31m?32m\xc4\x9b/mnemovar/default-queue.pitch").string() + " held no pitch"),
              std::string::npos)
        << noted;
}

TEST_F(TextPrinterTest, KeptPitchThatCannotBeReadOrWrittenIsAPrinterFailure) {
    struct Case {
        std::string label, stateHome, setting;
        bool atOpen;
        int errnum;
        std::string says;
    };
    fs::create_directories(state / "mnemovar/default-queue.pitch");
    writeFile(dir / "plain", "");
    const std::vector<Case> cases = {
        {"a folder in its place", state.string(), "", true, EISDIR, "cannot read its pitch from "},
        {"no folder can be made", "/proc/self/mnemovar-test", "", false, ENOENT, "cannot keep its pitch in "},
        {"a file in the way", (dir / "plain").string(), "lp:q", true, ENOTDIR, "cannot read its pitch from "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ScopedEnv stateHome("XDG_STATE_HOME", c.stateHome);
        ScopedEnv lpt1("LPT1", c.setting);
        auto port = PrinterPort::open();
        PrinterStatus failure = port.openStatus();
        if (!c.atOpen) {
            ASSERT_TRUE(failure.ok()) << failure.message;
            ASSERT_TRUE(port.write("\x1bM").ok());
            failure = port.close();
        }
        EXPECT_EQ(failure.kind, Kind::System);
        EXPECT_EQ(failure.number, c.errnum);
        EXPECT_NE(failure.message.find(c.says + c.stateHome), std::string::npos) << failure.message;
    }
}

TEST_F(TextPrinterTest, QueueAndSpoolerFailuresNameTheQueueAndWhatLpSaid) {
    writeFile(bin / "lp", "#!/bin/sh\ncat > /dev/null\necho 'lp: Error - The printer or class does not exist.' >&2\nexit 1\n");
    const auto refused = job("lp:gone", "x");
    EXPECT_EQ(refused.kind, Kind::Device);
    EXPECT_EQ(refused.number, static_cast<int>(DeviceError::WriteFault));
    EXPECT_EQ(refused.message, "printer LPT1 (lp:gone): write fault (the job was not accepted: lp exited with "
                               "status 1: lp: Error - The printer or class does not exist.)");
    // The job did not print, so the pitch it set is not kept.
    EXPECT_FALSE(job("lp:gone", "\x1bMx").ok());
    EXPECT_FALSE(fs::exists(state / "mnemovar/queue-gone.pitch"));

    for (const std::string bad : {"lp:", "lp:two words", "lp:a/b", "lp:a\x1b"}) {
        const auto status = job(bad, "x");
        EXPECT_EQ(status.number, static_cast<int>(DeviceError::GeneralFailure)) << bad;
        EXPECT_NE(status.message.find("no queue name after lp:"), std::string::npos) << status.message;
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

// Each way a printer fails, at the step where it must show.
TEST_F(PrinterTest, FailuresAreReportedWhereTheyHappen) {
    enum class Stage { Open, Write, Close };
    struct Case {
        std::string label;
        std::string setting;  // "@" stands for the scratch folder
        Stage stage;
        Kind kind;
        int number;
        std::string says;
    };
    writeFile(dir / "plain", "");
    const testing_support::SocketFile sock(dir / "sock");
    script("refuses.sh", "cat > /dev/null\necho\necho 'queue is disabled' >&2\nexit 1\n");
    script("killed.sh", "cat > /dev/null\nkill -9 $$\n");
    const int notReady = static_cast<int>(DeviceError::NotReady);
    const int outOfPaper = static_cast<int>(DeviceError::OutOfPaper);
    const int writeFault = static_cast<int>(DeviceError::WriteFault);
    const int general = static_cast<int>(DeviceError::GeneralFailure);

    const std::vector<Case> cases = {
        {"missing folder", "@/missing/lpt1", Stage::Open, Kind::System, ENOENT, "cannot open: No such file"},
        {"file as folder", "@/plain/lpt1", Stage::Open, Kind::System, ENOTDIR, "cannot open"},
        {"folder", "@", Stage::Open, Kind::System, EISDIR, "cannot open"},
        {"missing device", "/dev/mnemovar-no-such-printer", Stage::Open, Kind::System, ENOENT, "cannot open"},
        {"socket", "@/sock", Stage::Open, Kind::Device, notReady, "not ready"},
        {"missing command", "|@/no-such-command -x", Stage::Open, Kind::Device, general,
         "cannot start @/no-such-command"},
        {"bar alone", "|", Stage::Open, Kind::Device, general, "no command"},
        {"bar and blanks", "| \t ", Stage::Open, Kind::Device, general, "no command"},
        {"full device", "/dev/full", Stage::Write, Kind::Device, outOfPaper, "out of paper"},
        {"command that stops reading", "|true", Stage::Write, Kind::Device, writeFault,
         "true stopped reading: true exited with status 0"},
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
            failure = port.write(big);
            if (c.stage == Stage::Close) {
                ASSERT_TRUE(failure.ok()) << failure.message;
                failure = port.close();
            }
        }
        EXPECT_EQ(failure.kind, c.kind);
        EXPECT_EQ(failure.number, c.number);
        EXPECT_EQ(failure.message.rfind("printer LPT1 (" + setting + "): ", 0), 0u) << failure.message;
        EXPECT_NE(failure.message.find(expand(c.says)), std::string::npos) << failure.message;
        if (c.stage == Stage::Open) {
            // The failure stays pending: nothing is sent, the same failure comes back.
            EXPECT_EQ(port.write("x").message, failure.message);
            EXPECT_EQ(port.close().message, failure.message);
        }
        if (c.stage == Stage::Write && setting.front() == '|') {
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
    plat::endPrinterCommands();
    const auto status = port.close();
    EXPECT_EQ(status.number, static_cast<int>(DeviceError::WriteFault));
    EXPECT_NE(status.message.find("sleep was ended by signal 15"), std::string::npos) << status.message;
}

// A lower file size limit for this process, SIGXFSZ ignored meanwhile, both put back after.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previousAction_ = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit lower{bytes, saved_.rlim_max};
        if (::setrlimit(RLIMIT_FSIZE, &lower) != 0) ADD_FAILURE() << "setrlimit: " << std::strerror(errno);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousAction_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*previousAction_)(int) = SIG_DFL;
};

// A terminal line used as the printer, which hangs up when its other side closes.
class TerminalLine {
public:
    TerminalLine() {
        int slave = -1;
        if (::openpty(&master_, &slave, nullptr, nullptr, nullptr) != 0)
            throw std::system_error(errno, std::generic_category(), "openpty");
        name_ = ::ttyname(slave);
        ::close(slave);
    }
    ~TerminalLine() { hangUp(); }
    TerminalLine(const TerminalLine&) = delete;
    TerminalLine& operator=(const TerminalLine&) = delete;
    const std::string& name() const { return name_; }
    void hangUp() {
        if (master_ >= 0) ::close(std::exchange(master_, -1));
    }

private:
    int master_ = -1;
    std::string name_;
};

// Printers failing as they do for a user, each seen by the port and by the
// drill program's printer: the kind and number of the failure, the run-time
// error the drill program reports.
TEST_F(PrinterTest, RealFailuresGiveTheirDeviceErrorAndRuntimeNumber) {
    // The printer of a case, made afresh for each look at it.
    struct Printer {
        std::string setting;
        std::function<void()> failNow = [] {};  // what makes a printer that took a line fail
        std::optional<TerminalLine> line;
        std::optional<FileSizeLimit> limit;
    };
    enum class Stage { Open, FirstLine, Later };  // Later: after it took a first line
    struct Case {
        std::string label;
        std::function<void(Printer&)> make;
        Stage stage;
        Kind kind;
        int number;  // errno, or the device error
        int runtimeNumber;
    };
    const auto at = [](fs::path path) { return [path](Printer& p) { p.setting = path.string(); }; };
    const int notReady = static_cast<int>(DeviceError::NotReady);
    const int outOfPaper = static_cast<int>(DeviceError::OutOfPaper);
    const int writeFault = static_cast<int>(DeviceError::WriteFault);
    const int general = static_cast<int>(DeviceError::GeneralFailure);
    const fs::path readsALine = script("reads-a-line.sh", "head -n 1 > /dev/null\n");
    const std::vector<Case> cases = {
        {"links that point at each other", at(dir / "loop-a"), Stage::Open, Kind::System, ELOOP,
         rt::err::DeviceIOError},
        {"name longer than the system takes", at(dir / std::string(NAME_MAX + 1, 'n')), Stage::Open, Kind::System,
         ENAMETOOLONG, rt::err::DeviceIOError},
        {"missing folder", at(dir / "missing/lpt1.prn"), Stage::Open, Kind::System, ENOENT, rt::err::DeviceIOError},
        {"socket in place of a device", at(dir / "sock"), Stage::Open, Kind::Device, notReady,
         rt::err::DeviceUnavailable},
        {"command that cannot start", at("|" + (dir / "no-such-command").string()), Stage::Open, Kind::Device,
         general, rt::err::DeviceIOError},
        {"device that is full", at("/dev/full"), Stage::FirstLine, Kind::Device, outOfPaper, rt::err::OutOfPaper},
        {"file at the size limit",
         [&](Printer& p) {
             p.setting = (dir / "limited.prn").string();
             fs::remove(p.setting);
             p.failNow = [&p] { p.limit.emplace(4096); };
         },
         Stage::Later, Kind::Device, outOfPaper, rt::err::OutOfPaper},
        {"terminal line that hung up",
         [](Printer& p) {
             p.line.emplace();
             p.setting = p.line->name();
             p.failNow = [&p] { p.line->hangUp(); };
         },
         Stage::Later, Kind::Device, writeFault, rt::err::DeviceFault},
        {"command that stopped reading", at("|" + readsALine.string()), Stage::Later, Kind::Device, writeFault,
         rt::err::DeviceFault},
    };
    ASSERT_EQ(::symlink("loop-b", (dir / "loop-a").c_str()), 0);
    ASSERT_EQ(::symlink("loop-a", (dir / "loop-b").c_str()), 0);
    const testing_support::SocketFile sock(dir / "sock");
    const std::string big(1 << 20, 'x');

    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        {
            Printer p;
            c.make(p);
            auto port = PrinterPort::open(p.setting);
            PrinterStatus failure = port.openStatus();
            if (c.stage != Stage::Open) {
                ASSERT_TRUE(failure.ok()) << failure.message;
                if (c.stage == Stage::Later) {
                    ASSERT_TRUE(port.write("first line\r\n").ok());
                    p.failNow();
                }
                failure = port.write(big);
                p.limit.reset();
            }
            EXPECT_EQ(failure.kind, c.kind) << failure.message;
            EXPECT_EQ(failure.number, c.number) << failure.message;
        }
        {
            Printer p;
            c.make(p);
            ScopedEnv lpt1("LPT1", p.setting);
            rt::Printer printer;
            try {
                if (c.stage == Stage::Later) {
                    printer.line("first line");
                    p.failNow();
                }
                printer.line(big);
                p.limit.reset();
                ADD_FAILURE() << "the printer took every line";
            } catch (const rt::RuntimeError& e) {
                p.limit.reset();
                EXPECT_EQ(e.number(), c.runtimeNumber) << e.what();
                EXPECT_EQ(std::string(e.what()).rfind("printer LPT1 (" + p.setting + "): ", 0), 0u) << e.what();
            }
        }
    }
}

TEST_F(PrinterTest, LinesEndInCrLfAndThePrinterOpensWithTheFirst) {
    const fs::path file = dir / "lpt1.prn";
    ScopedEnv lpt1("LPT1", file.string());
    rt::Printer unused;
    unused.close();
    EXPECT_FALSE(fs::exists(file));

    rt::Printer first;
    first.line("Question\x82");
    EXPECT_TRUE(first.isOpen());
    first.line("");
    first.close();
    EXPECT_FALSE(first.isOpen());
    rt::Printer second;
    second.line("A");
    second.close();
    EXPECT_EQ(readFile(file), "Question\x82\r\n\r\nA\r\n");
}

TEST_F(PrinterTest, LineFailuresThrowTheirNumber) {
    struct Case {
        std::string label;
        std::string setting;
        bool atClose;
        int number;
    };
    script("refuses.sh", "cat > /dev/null\nexit 3\n");
    const std::vector<Case> cases = {
        {"missing folder", (dir / "missing/x").string(), false, rt::err::DeviceIOError},
        {"full device", "/dev/full", true, rt::err::OutOfPaper},  // lines go out in large writes
        {"missing command", "|" + (dir / "nothing-here").string(), false, rt::err::DeviceIOError},
        {"job refused", "|" + (dir / "refuses.sh").string(), true, rt::err::DeviceFault},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ScopedEnv lpt1("LPT1", c.setting);
        rt::Printer printer;
        try {
            printer.line("pair");
            ASSERT_TRUE(c.atClose) << "the line was taken";
            printer.close();
            ADD_FAILURE() << "the job counted as printed";
        } catch (const rt::RuntimeError& e) {
            EXPECT_EQ(e.number(), c.number);
            EXPECT_EQ(std::string(e.what()).rfind("printer LPT1 (" + c.setting + "): ", 0), 0u) << e.what();
        }
        EXPECT_FALSE(printer.isOpen());
    }
}

TEST_F(PrinterTest, LineAfterAFailureOpensThePrinterAnew) {
    const fs::path folder = dir / "later";
    ScopedEnv lpt1("LPT1", (folder / "lpt1.prn").string());
    rt::Printer printer;
    EXPECT_THROW(printer.line("lost"), rt::RuntimeError);
    fs::create_directory(folder);
    printer.line("kept");
    printer.close();
    EXPECT_EQ(readFile(folder / "lpt1.prn"), "kept\r\n");
}

TEST_F(PrinterTest, PrinterLeftOpenHandsItsJobOverWhenDestroyed) {
    const fs::path out = dir / "job";
    ScopedEnv lpt1("LPT1", "|" + captureScript().string() + " " + out.string());
    {
        rt::Printer printer;
        printer.line("last pair");
    }
    // The command was waited for, so all it was given is there now.
    EXPECT_EQ(readFile(out), "last pair\r\n");
}

}  // namespace
