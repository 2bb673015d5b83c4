// elitepitch and mnemovar with LPT1 unset, through a real CUPS scheduler: a
// private cupsd on its own socket, whose default queue is a raw one with the
// test's own backend (tests/pty/backend/testcapture) writing each job to a file.
#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/ci.h"
#include "support/files.h"
#include "support/mnemovar_session.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

const std::string Elitepitch = MNEMOVAR_BINARY_DIR "/elitepitch/elitepitch";
const fs::path Backend = MNEMOVAR_SOURCE_DIR "/tests/pty/backend/testcapture";
const std::string Queue = "mnemovar-test";

using testing_support::readFile;
using testing_support::writeFile;

std::optional<fs::path> findProgram(const std::string& name) {
    std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    path += ":/usr/sbin:/sbin:/usr/bin:/bin";
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        const fs::path candidate = fs::path(path.substr(start, end - start)) / name;
        if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return std::nullopt;
}

class SpoolerTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string missing = whyItCannotRun();
        if (!missing.empty()) SKIP_UNLESS_CI(missing);
        // The scheduler's own user must reach its folders.
        fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
        jobFile = dir / "out/job.bin";
        ASSERT_NO_FATAL_FAILURE(writeSandbox());
        ASSERT_NO_FATAL_FAILURE(startScheduler());
    }

    void TearDown() override {
        if (cupsd) {
            cupsd->signal(SIGTERM);
            if (!cupsd->wait(10s)) ADD_FAILURE() << "cupsd did not stop on SIGTERM";
        }
    }

    std::string whyItCannotRun() {
        if (::geteuid() != 0) return "starting a CUPS scheduler needs root";
        for (const char* tool : {"cupsd", "lpadmin", "lpstat", "lp"}) {
            auto found = findProgram(tool);
            if (!found) return std::string("no ") + tool + " (Debian packages cups, cups-client)";
            tools[tool] = *found;
        }
        for (const char* candidate : {"/usr/lib/cups", "/usr/libexec/cups"})
            if (fs::is_directory(fs::path(candidate) / "backend")) serverBin = candidate;
        if (serverBin.empty()) return "no CUPS program folder with backends";
        if (!fs::exists(Backend)) return "no test backend at " + Backend.string();
        return {};
    }

    // A scheduler of the test's own: its folders, its socket, its program
    // folder (the system's, with the test backend as the only backend).
    void writeSandbox() {
        for (const char* sub : {"etc", "bin/backend", "spool/tmp", "cache", "state", "log", "out"})
            fs::create_directories(dir / sub);
        for (const auto& entry : fs::directory_iterator(serverBin))
            if (entry.path().filename() != "backend")
                fs::create_directory_symlink(entry.path(), dir / "bin" / entry.path().filename());
        // Kept to its owner, the backend runs as root and may write anywhere.
        fs::copy_file(Backend, dir / "bin/backend/testcapture");
        fs::permissions(dir / "bin/backend/testcapture", fs::perms::owner_all);
        socket = dir / "cups.sock";
        writeFile(dir / "etc/cupsd.conf",
                   "LogLevel debug\n"
                   "Listen " + socket.string() + "\n"
                   "Browsing No\n"
                   "WebInterface No\n"
                   "DefaultAuthType None\n"
                   "ErrorPolicy abort-job\n"
                   "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                   "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n");
        const std::string d = dir.string();
        writeFile(dir / "etc/cups-files.conf",
                   "ServerRoot " + d + "/etc\n"
                   "ServerBin " + d + "/bin\n"
                   "RequestRoot " + d + "/spool\n"
                   "TempDir " + d + "/spool/tmp\n"
                   "CacheDir " + d + "/cache\n"
                   "StateDir " + d + "/state\n"
                   "ErrorLog " + d + "/log/error_log\n"
                   "AccessLog " + d + "/log/access_log\n"
                   "PageLog " + d + "/log/page_log\n"
                   "User lp\nGroup lp\nSystemGroup root\n");
    }

    // What points a client at this scheduler, and what else could choose a queue or a printer.
    std::vector<std::pair<std::string, std::string>> schedulerEnv() const {
        return {{"CUPS_SERVER", socket.string()}, {"CUPS_SERVERROOT", (dir / "etc").string()}, {"HOME", dir.string()}};
    }
    static inline const std::vector<std::string> otherChoices = {"LPT1", "PRINTER", "LPDEST"};

    // A program with the test's environment pointed at this scheduler, without
    // any other choice of queue (LPT1 is not set); both its output streams to a file.
    testing_support::ProcessOptions client(std::vector<std::string> words, const fs::path& output) const {
        testing_support::ProcessOptions o;
        o.argv = std::move(words);
        for (const auto& name : otherChoices) o.env.emplace_back(name, std::nullopt);
        for (const auto& [name, value] : schedulerEnv()) o.env.emplace_back(name, value);
        o.out = testing_support::Stream::toFile(output);
        o.err = testing_support::Stream::likeStdout();
        return o;
    }

    // Waits until the scheduler has put every job through the backend; expects
    // exactly one job, the queue's first, and gives what the backend received.
    std::string onlyJobPrinted() {
        const auto deadline = Clock::now() + 60s;
        std::string pending, done;
        while (true) {
            const bool listed = tool("lpstat", {"-o"}, &pending) == 0;
            tool("lpstat", {"-W", "completed", "-o"}, &done);
            if (listed && pending.empty() && !done.empty()) break;
            if (Clock::now() > deadline) {
                ADD_FAILURE() << "the job did not finish: " << pending << log();
                return {};
            }
            std::this_thread::sleep_for(50ms);
        }
        EXPECT_EQ(done.rfind(Queue + "-1 ", 0), 0u) << done;
        EXPECT_EQ(done.find('\n'), done.size() - 1) << "one job only: " << done;
        return readFile(jobFile);
    }

    // Runs a CUPS tool to its end; its exit code, and its output in *output.
    int tool(const std::string& name, std::vector<std::string> args, std::string* output = nullptr) {
        args.insert(args.begin(), tools.at(name).string());
        const fs::path out = dir / "log/tool.out";
        testing_support::ChildProcess child(client(std::move(args), out));
        const int code = child.wait(30s) ? child.exitCode() : -1;
        if (output) *output = readFile(out);
        return code;
    }

    std::string log() const { return "\n--- cupsd error_log (end) ---\n" + tail(dir / "log/error_log"); }

    static std::string tail(const fs::path& path) {
        const std::string text = readFile(path);
        return text.size() > 4000 ? text.substr(text.size() - 4000) : text;
    }

    void startScheduler() {
        cupsd = std::make_unique<testing_support::ChildProcess>(
            client({tools.at("cupsd").string(), "-f", "-c", (dir / "etc/cupsd.conf").string(), "-s",
                    (dir / "etc/cups-files.conf").string()},
                   dir / "log/cupsd.out"));
        const auto deadline = Clock::now() + 30s;
        for (std::string said;;) {
            if (cupsd->exited()) {
                cupsd.reset();
                FAIL() << "cupsd ended at once: " << readFile(dir / "log/cupsd.out") << log();
            }
            if (tool("lpstat", {"-r"}, &said) == 0 && said == "scheduler is running\n") break;
            ASSERT_LT(Clock::now(), deadline) << "cupsd did not answer on " << socket << ": " << said << log();
            std::this_thread::sleep_for(50ms);
        }
        std::string said;
        ASSERT_EQ(tool("lpadmin", {"-p", Queue, "-E", "-v", "testcapture:" + jobFile.string(), "-m", "raw"}, &said),
                  0) << said << log();
        ASSERT_EQ(tool("lpadmin", {"-d", Queue}, &said), 0) << said << log();
        ASSERT_EQ(tool("lpstat", {"-d"}, &said), 0);
        ASSERT_EQ(said, "system default destination: " + Queue + "\n");
    }

    testing_support::TempDir temp;
    const fs::path dir = temp.path();
    fs::path jobFile, socket, serverBin;
    std::map<std::string, fs::path> tools;
    std::unique_ptr<testing_support::ChildProcess> cupsd;
};

TEST_F(SpoolerTest, ElitePitchCommandIsPrintedAsARawJob) {
    testing_support::ChildProcess elitepitch(client({Elitepitch}, dir / "stdout.txt"));
    ASSERT_TRUE(elitepitch.wait(60s)) << readFile(dir / "stdout.txt") << log();
    ASSERT_EQ(elitepitch.exitCode(), 0) << readFile(dir / "stdout.txt") << log();
    std::string screen;
    for (int i = 0; i < 24; ++i) screen += "\r\n";
    screen += "Your printer has been initialized for Elite printing (i.e. 12 cpi)\r\n";
    for (int i = 0; i < 22; ++i) screen += "\r\n";
    EXPECT_EQ(readFile(dir / "stdout.txt"), screen);

    // The job was accepted before elitepitch ended.
    EXPECT_EQ(onlyJobPrinted(), "\x1bM") << log();
}

TEST_F(SpoolerTest, MnemovarPrintsThePairsAsOneRawJob) {
    testing_support::PtyOptions options;
    options.setEnv = schedulerEnv();
    options.unsetEnv = otherChoices;
    testing_support::MnemovarSession s("/usr/bin:/bin", true, options);
    ASSERT_TRUE(s.atMenu());
    // Typed in UTF-8, kept and printed in code page 437.
    ASSERT_TRUE(s.typePairs({{"Café crème?", "░▒▓ ½"}, {"", "no question"}})) << s.t().screenText();
    s.line("5");
    ASSERT_TRUE(s.t().waitForText("(Y/N) ? ")) << s.t().screenText();
    s.line("Y");
    // The menu comes back once lp has taken the job.
    ASSERT_TRUE(s.t().waitFor([&] { return s.menuShown(); }, 60s)) << s.t().screenText() << s.t().stderrText();
    EXPECT_EQ(s.t().stderrText(), "");
    EXPECT_EQ(onlyJobPrinted(),
              "THIS IS QUESTION AND ANSWER # 1 \r\nCaf\x82 cr\x8Ame?\r\n\xB0\xB1\xB2 \xAB\r\n\r\n\r\n"
              "THIS IS QUESTION AND ANSWER # 2 \r\n\r\nno question\r\n\r\n\r\n")
        << log();
}

}  // namespace
