// The printer the drill program prints on: lines with CR LF, opened with the
// first, failures thrown with their run-time error numbers.
#include "runtime/printer.h"

#include <gtest/gtest.h>

#include "runtime/errors.h"
#include "support/failing_printers.h"
#include "support/files.h"
#include "support/scoped_env.h"

#include <climits>
#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::ScopedEnv;

class RuntimePrinterTest : public ::testing::Test {
protected:
    fs::path script(const std::string& name, const std::string& body) {
        return testing_support::writeScript(dir / name, body);
    }

    testing_support::TempDir temp;
    const fs::path dir = temp.path();
};

TEST_F(RuntimePrinterTest, LinesEndInCrLfAndThePrinterOpensWithTheFirst) {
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

// Printers failing as they do for a user: the run-time error the drill program
// reports, a printer not ready when opened being unavailable, and where it
// shows. Each case prints a short first line (which opens the printer, and
// waits to go out in a large write), then what breakPrinter does, then a long
// line, and closes.
TEST_F(RuntimePrinterTest, LineFailuresThrowTheirNumber) {
    enum class At { FirstLine, LongLine, Close };
    struct Case {
        std::string label;
        std::string setting;
        At at;
        int number;
        std::function<void()> breakPrinter = [] {};
    };
    script("refuses.sh", "cat > /dev/null\nexit 3\n");
    const fs::path readsALine = script("reads-a-line.sh", "head -n 1 > /dev/null\n");
    ASSERT_EQ(::symlink("loop-b", (dir / "loop-a").c_str()), 0);
    ASSERT_EQ(::symlink("loop-a", (dir / "loop-b").c_str()), 0);
    const testing_support::SocketFile sock(dir / "sock");
    testing_support::TerminalLine line;
    std::optional<testing_support::FileSizeLimit> limit;
    const std::vector<Case> cases = {
        {"missing folder", (dir / "missing/x").string(), At::FirstLine, rt::err::DeviceIOError},
        {"links that point at each other", (dir / "loop-a").string(), At::FirstLine, rt::err::DeviceIOError},
        {"name longer than the system takes", (dir / std::string(NAME_MAX + 1, 'n')).string(), At::FirstLine,
         rt::err::DeviceIOError},
        {"socket in place of a device", (dir / "sock").string(), At::FirstLine, rt::err::DeviceUnavailable},
        {"missing command", "|" + (dir / "nothing-here").string(), At::FirstLine, rt::err::DeviceIOError},
        {"full device", "/dev/full", At::LongLine, rt::err::OutOfPaper},
        {"file at the size limit", (dir / "limited.prn").string(), At::LongLine, rt::err::OutOfPaper,
         [&] { limit.emplace(4096); }},
        {"terminal line that hung up", line.name(), At::LongLine, rt::err::DeviceFault, [&] { line.hangUp(); }},
        {"command that stopped reading", "|" + readsALine.string(), At::LongLine, rt::err::DeviceFault},
        {"job refused", "|" + (dir / "refuses.sh").string(), At::Close, rt::err::DeviceFault},
    };
    const std::string big(1 << 20, 'x');
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ScopedEnv lpt1("LPT1", c.setting);
        rt::Printer printer;
        At at = At::FirstLine;
        try {
            printer.line("first line");
            c.breakPrinter();
            at = At::LongLine;
            printer.line(big);
            limit.reset();
            at = At::Close;
            printer.close();
            ADD_FAILURE() << "the job counted as printed";
        } catch (const rt::RuntimeError& e) {
            limit.reset();
            EXPECT_EQ(at, c.at) << e.what();
            EXPECT_EQ(e.number(), c.number) << e.what();
            EXPECT_EQ(std::string(e.what()).rfind("printer LPT1 (" + c.setting + "): ", 0), 0u) << e.what();
        }
        EXPECT_FALSE(printer.isOpen());
    }
}

TEST_F(RuntimePrinterTest, LineAfterAFailureOpensThePrinterAnew) {
    const fs::path folder = dir / "later";
    ScopedEnv lpt1("LPT1", (folder / "lpt1.prn").string());
    rt::Printer printer;
    EXPECT_THROW(printer.line("lost"), rt::RuntimeError);
    fs::create_directory(folder);
    printer.line("kept");
    printer.close();
    EXPECT_EQ(readFile(folder / "lpt1.prn"), "kept\r\n");
}

TEST_F(RuntimePrinterTest, PrinterLeftOpenHandsItsJobOverWhenDestroyed) {
    const fs::path out = dir / "job";
    const fs::path capture = script("capture.sh", "cat >> \"$1\"\n");
    ScopedEnv lpt1("LPT1", "|" + capture.string() + " " + out.string());
    {
        rt::Printer printer;
        printer.line("last pair");
    }
    // The command was waited for, so all it was given is there now.
    EXPECT_EQ(readFile(out), "last pair\r\n");
}

}  // namespace
