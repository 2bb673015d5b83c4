#include "platform/printer.h"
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

TEST_F(PrinterTest, NoSettingSendsARawJobToTheSpoolerForEachOpen) {
    const fs::path bin = dir / "bin";
    fs::create_directory(bin);
    const fs::path jobs = dir / "jobs";
    testing_support::writeScript(bin / "lp",
                                 "echo 'request id is fake-1 (0 file(s))'\n"
                                 "echo \"$*\" >> " + jobs.string() + ".args\n"
                                 "cat >> " + jobs.string() + "\n");
    ScopedEnv path("PATH", bin.string() + ":" + std::getenv("PATH"));

    for (const std::optional<std::string>& setting : {std::optional<std::string>{}, std::optional<std::string>{""}}) {
        ScopedEnv lpt1("LPT1", setting);
        auto port = PrinterPort::open();
        EXPECT_EQ(port.name(), "printer LPT1 (lp -o raw)");
        ASSERT_TRUE(port.write(setting ? "B\r\n" : "A\x1b@").ok());
        const auto status = port.close();
        ASSERT_TRUE(status.ok()) << status.message;
    }
    EXPECT_EQ(readFile(jobs), "A\x1b@B\r\n");
    EXPECT_EQ(readFile(jobs.string() + ".args"), "-o raw\n-o raw\n");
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
        {"full device", "/dev/full", false, rt::err::OutOfPaper},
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
