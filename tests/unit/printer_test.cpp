#include "platform/printer.h"
#include "runtime/errors.h"
#include "runtime/printer.h"

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/scoped_env.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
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
    writeFile(bin / "lp",
               "#!/bin/sh\n"
               "echo 'request id is fake-1 (0 file(s))'\n"
               "echo \"$*\" >> " + jobs.string() + ".args\n"
               "cat >> " + jobs.string() + "\n");
    fs::permissions(bin / "lp", fs::perms::owner_all);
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
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string sockPath = (dir / "sock").string();
    sockPath.copy(addr.sun_path, sizeof addr.sun_path - 1);
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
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
    ::close(sock);
    EXPECT_FALSE(fs::exists(dir / "missing"));
    EXPECT_FALSE(fs::exists("/dev/mnemovar-no-such-printer"));
}

TEST(PrinterErrors, DeviceErrorForEachWriteErrno) {
    const std::vector<std::pair<int, DeviceError>> table = {
        {ENOSPC, DeviceError::OutOfPaper}, {EFBIG, DeviceError::OutOfPaper},
        {EDQUOT, DeviceError::OutOfPaper}, {EIO, DeviceError::WriteFault},
        {EPIPE, DeviceError::WriteFault},  {ECONNRESET, DeviceError::WriteFault},
        {ENODEV, DeviceError::NotReady},   {ENXIO, DeviceError::NotReady},
        {EBUSY, DeviceError::NotReady},    {ETIMEDOUT, DeviceError::NotReady},
        {EBADF, DeviceError::GeneralFailure}, {EINVAL, DeviceError::GeneralFailure},
    };
    for (const auto& [errnum, expected] : table)
        EXPECT_EQ(plat::deviceErrorFor(errnum), expected) << std::strerror(errnum);
}

TEST(PrinterErrors, DosErrorForEachRefusedCall) {
    const std::vector<std::pair<int, int>> table = {
        {ENOENT, 2}, {ENOTDIR, 3}, {ENAMETOOLONG, 3}, {ELOOP, 3}, {EMFILE, 4}, {ENFILE, 4},
        {EACCES, 5}, {EPERM, 5},   {EROFS, 5},        {EISDIR, 5}, {ETXTBSY, 5}, {ENOMEM, 8},
        {EINVAL, 5},
    };
    for (const auto& [errnum, expected] : table)
        EXPECT_EQ(plat::dosErrorNumber(errnum), expected) << std::strerror(errnum);
}

TEST(PrinterErrors, RuntimeNumberForEachFailure) {
    struct Case {
        PrinterStatus status;
        bool opening;
        int number;
    };
    const auto device = [](DeviceError e) { return PrinterStatus::device(e, "m"); };
    const std::vector<Case> table = {
        {device(DeviceError::NotReady), true, rt::err::DeviceUnavailable},
        {device(DeviceError::NotReady), false, rt::err::DeviceTimeout},
        {device(DeviceError::OutOfPaper), false, rt::err::OutOfPaper},
        {device(DeviceError::WriteFault), false, rt::err::DeviceFault},
        {device(DeviceError::GeneralFailure), true, rt::err::DeviceIOError},
        {PrinterStatus::system(ENOENT, "m"), true, rt::err::DeviceIOError},
    };
    for (const auto& c : table)
        EXPECT_EQ(rt::printerErrorNumber(c.status, c.opening), c.number)
            << static_cast<int>(c.status.kind) << " " << c.status.number << " " << c.opening;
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
