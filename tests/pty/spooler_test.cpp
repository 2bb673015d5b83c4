// elitepitch and mnemovar on a spooler queue, through a real CUPS scheduler:
// a private cupsd on its own socket, whose default queue is a raw one with the
// test's own backend (tests/pty/backend/testcapture) writing each job to a
// file, and a second queue with the Generic PDF driver and the same backend,
// so that its jobs arrive as the PDF that CUPS made of them. CupsPdfTest adds
// the PDF printer of Debian's printer-driver-cups-pdf, as a user without a
// printer has it.
#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/ci.h"
#include "support/files.h"
#include "printer/port.h"
#include "support/mnemovar_session.h"
#include "support/pdf_words.h"
#include "support/scoped_env.h"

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
const std::string PdfQueue = "mnemovar-pdf";
using Pairs = std::vector<std::pair<std::string, std::string>>;

// Characters, not bytes, in UTF-8 text.
double characters(const std::string& utf8) {
    return static_cast<double>(std::ranges::count_if(utf8, [](char c) { return (c & 0xC0) != 0x80; }));
}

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
        pdfJobs = dir / "out/pdf/";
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
        if (cupsPdf) {
            if (const std::string missing = whyCupsPdfCannotRun(); !missing.empty()) return missing;
        }
        for (const char* tool : {"cupsd", "lpadmin", "lpstat", "lp", "cupsreject"}) {
            auto found = findProgram(tool);
            if (!found) return std::string("no ") + tool + " (Debian packages cups, cups-client)";
            tools[tool] = *found;
        }
        for (const char* candidate : {"/usr/lib/cups", "/usr/libexec/cups"})
            if (fs::is_directory(fs::path(candidate) / "backend")) serverBin = candidate;
        if (serverBin.empty()) return "no CUPS program folder with backends";
        if (!fs::exists(Backend)) return "no test backend at " + Backend.string();
        if (!fs::exists(fs::path(serverBin) / "filter/texttopdf")) return "no texttopdf (Debian package cups-filters)";
        for (const char* candidate : {"/usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd",
                                      "/usr/share/cups/model/Generic-PDF_Printer-PDF.ppd"})
            if (fs::exists(candidate)) pdfDriver = candidate;
        if (pdfDriver.empty()) return "no Generic-PDF_Printer-PDF.ppd (Debian package cups-filters)";
        auto pdftotext = findProgram("pdftotext");
        if (!pdftotext) return "no pdftotext (Debian package poppler-utils)";
        tools["pdftotext"] = *pdftotext;
        return {};
    }

    // The PDF printer's backend reads its settings from /etc/cups/cups-pdf.conf
    // alone: the scheduler runs in a mount namespace of its own, where the
    // test's settings are mounted there.
    std::string whyCupsPdfCannotRun() {
        for (const char* tool : {"unshare", "mount"}) {
            auto found = findProgram(tool);
            if (!found) return std::string("no ") + tool + " (Debian packages util-linux, mount)";
            tools[tool] = *found;
        }
        if (!fs::exists(CupsPdfSettings) || !fs::exists(CupsPdfDriver))
            return "no PDF printer (Debian package printer-driver-cups-pdf)";
        testing_support::ProcessOptions probe;
        probe.argv = {tools.at("unshare").string(), "--mount", "true"};
        testing_support::ChildProcess unshare(probe);
        if (!unshare.wait(30s) || unshare.exitCode() != 0) return "no mount namespace can be made here";
        return {};
    }

    // A scheduler of the test's own: its folders, its socket, its program
    // folder (the system's, with the test backend as the only backend).
    void writeSandbox() {
        for (const char* sub : {"etc", "bin/backend", "spool/tmp", "cache", "state", "log", "out/pdf"})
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
        if (cupsPdf) {
            // Debian's settings, with the PDF files (~/PDF there) and the logs in the test's folder.
            const fs::path backend = dir / "bin/backend/cups-pdf";
            fs::copy_file(fs::path(serverBin) / "backend/cups-pdf", backend);
            fs::permissions(backend, fs::perms::owner_all);
            for (const char* sub : {"pdf-home", "spool/cups-pdf"}) fs::create_directories(dir / sub);
            writeFile(dir / "etc/cups-pdf.conf", "Out " + d + "/pdf-home/${USER}/PDF\n"
                                                 "Spool " + d + "/spool/cups-pdf\n"
                                                 "Log " + d + "/log\n"
                                                 "Grp root\n"
                                                 "DecodeHexStrings 1\n");
        }
    }

    // What points a client at this scheduler, and what else could choose a
    // queue or a printer; the printer's pitch is kept in the test's folder.
    std::vector<std::pair<std::string, std::string>> schedulerEnv() const {
        return {{"CUPS_SERVER", socket.string()}, {"CUPS_SERVERROOT", (dir / "etc").string()},
                {"HOME", dir.string()}, {"XDG_STATE_HOME", pitchHome.string()}};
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

    // What `lpstat -v QUEUE` says, in English, as the README quotes it.
    std::string lpstatDevice(const std::string& queue) {
        // By its bare name, which it names itself by.
        auto o = client({"lpstat", "-v", queue}, dir / "log/lpstat.out");
        o.env.emplace_back("LC_ALL", "C");
        testing_support::ChildProcess lpstat(o);
        EXPECT_TRUE(lpstat.wait(30s));
        return readFile(dir / "log/lpstat.out");
    }

    // What lpstat said of the PDF printer's queue, a line quoted in the README.
    void expectQuotedInReadme(const std::string& said) {
        ASSERT_FALSE(said.empty());
        EXPECT_NE(readFile(MNEMOVAR_SOURCE_DIR "/README.md").find(said.substr(0, said.size() - 1)), std::string::npos)
            << said;
    }

    std::string log() const { return "\n--- cupsd error_log (end) ---\n" + tail(dir / "log/error_log"); }

    static std::string tail(const fs::path& path) {
        const std::string text = readFile(path);
        return text.size() > 4000 ? text.substr(text.size() - 4000) : text;
    }

    void startScheduler() {
        std::vector<std::string> words = {tools.at("cupsd").string(), "-f", "-c", (dir / "etc/cupsd.conf").string(),
                                          "-s", (dir / "etc/cups-files.conf").string()};
        if (cupsPdf)
            words.insert(words.begin(), {tools.at("unshare").string(), "--mount", "--propagation", "private", "sh", "-c",
                                         tools.at("mount").string() + " --bind \"$0\" " + CupsPdfSettings +
                                             " && exec \"$@\"",
                                         (dir / "etc/cups-pdf.conf").string()});
        cupsd = std::make_unique<testing_support::ChildProcess>(client(words, dir / "log/cupsd.out"));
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
        ASSERT_EQ(tool("lpadmin", {"-p", PdfQueue, "-E", "-v", "testcapture:" + pdfJobs.string(), "-P", pdfDriver},
                       &said),
                  0) << said << log();
        // The queue as the package makes it.
        if (cupsPdf) {
            ASSERT_EQ(tool("lpadmin", {"-p", "PDF", "-E", "-v", "cups-pdf:/", "-P", CupsPdfDriver, "-o",
                                       "pdftops-renderer-default=pdftocairo", "-o", "printer-is-shared=no", "-o",
                                       "PageSize=a4"},
                           &said),
                      0)
                << said << log();
        }
    }

    // What points this test's own process at the scheduler, for as long as it lives.
    std::vector<std::unique_ptr<testing_support::ScopedEnv>> pointedAtScheduler() const {
        std::vector<std::unique_ptr<testing_support::ScopedEnv>> env;
        for (const auto& [name, value] : schedulerEnv())
            env.push_back(std::make_unique<testing_support::ScopedEnv>(name.c_str(), value));
        return env;
    }

    // Waits until the scheduler has put `count` jobs in all through the
    // backend, none pending; gives the file of the last, for the PDF queue.
    fs::path awaitPdfJobs(std::size_t count) {
        const auto deadline = Clock::now() + 60s;
        std::string pending, done;
        while (true) {
            const bool listed = tool("lpstat", {"-o"}, &pending) == 0;
            tool("lpstat", {"-W", "completed", "-o"}, &done);
            if (listed && pending.empty() && std::ranges::count(done, '\n') == static_cast<long>(count)) break;
            if (Clock::now() > deadline) {
                ADD_FAILURE() << "not " << count << " jobs done: " << pending << done << log();
                return {};
            }
            std::this_thread::sleep_for(50ms);
        }
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(pdfJobs)) files.push_back(entry.path());
        std::ranges::sort(files, {}, [](const fs::path& f) { return std::stoi(f.filename().string()); });
        EXPECT_EQ(files.size(), count);
        return files.empty() ? fs::path{} : files.back();
    }

    // The words of the PDF in a job; the driver wraps it in PJL, so the PDF is
    // taken from its header to its last end mark.
    std::vector<testing_support::PdfWord> wordsOf(const fs::path& job) {
        const std::string bytes = readFile(job);
        const std::size_t start = bytes.find("%PDF-"), end = bytes.rfind("%%EOF");
        if (start == std::string::npos || end == std::string::npos || end < start) {
            ADD_FAILURE() << job << " holds no PDF: " << bytes.substr(0, 200);
            return {};
        }
        const fs::path pdf = dir / ("job-" + job.filename().string() + ".pdf");
        writeFile(pdf, bytes.substr(start, end + 5 - start));
        std::string html;
        EXPECT_EQ(tool("pdftotext", {"-bbox", pdf.string(), "-"}, &html), 0) << html;
        return testing_support::pdfWords(html);
    }

    // Menu choice 5 in mnemovar, with the pairs typed in and LPT1 as given.
    void printPairs(const Pairs& pairs, const std::string& lpt1) {
        testing_support::PtyOptions options;
        options.setEnv = schedulerEnv();
        options.setEnv.push_back({"LPT1", lpt1});
        options.unsetEnv = otherChoices;
        testing_support::MnemovarSession s("/usr/bin:/bin", true, options);
        ASSERT_TRUE(s.atMenu());
        ASSERT_TRUE(s.typePairs(pairs)) << s.t().screenText();
        s.line("5");
        ASSERT_TRUE(s.t().waitForText("(Y/N) ? ")) << s.t().screenText();
        s.line("Y");
        // The menu comes back once lp has taken the job.
        ASSERT_TRUE(s.t().waitFor([&] { return s.menuShown(); }, 60s)) << s.t().screenText() << s.t().stderrText();
        EXPECT_EQ(s.t().stderrText(), "");
    }

    static inline const std::string CupsPdfSettings = "/etc/cups/cups-pdf.conf";
    static inline const std::string CupsPdfDriver = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd";
    bool cupsPdf = false;  // the scheduler has the PDF printer too
    testing_support::TempDir temp;
    const fs::path dir = temp.path();
    fs::path jobFile, pdfJobs, socket, serverBin, pdfDriver;
    const fs::path pitchHome = dir / "pitch-home";
    std::map<std::string, fs::path> tools;
    std::unique_ptr<testing_support::ChildProcess> cupsd;
};

TEST_F(SpoolerTest, ElitePitchAloneSubmitsNoJob) {
    testing_support::ChildProcess elitepitch(client({Elitepitch}, dir / "stdout.txt"));
    ASSERT_TRUE(elitepitch.wait(60s)) << readFile(dir / "stdout.txt") << log();
    ASSERT_EQ(elitepitch.exitCode(), 0) << readFile(dir / "stdout.txt") << log();
    std::string screen;
    for (int i = 0; i < 24; ++i) screen += "\r\n";
    screen += "Your printer has been initialized for Elite printing (i.e. 12 cpi)\r\n";
    for (int i = 0; i < 22; ++i) screen += "\r\n";
    EXPECT_EQ(readFile(dir / "stdout.txt"), screen);
    EXPECT_EQ(readFile(pitchHome / "mnemovar/default-queue.pitch"), "cpi 12\n");
    std::string jobs;
    EXPECT_EQ(tool("lpstat", {"-W", "all", "-o"}, &jobs), 0);
    EXPECT_EQ(jobs, "");
    EXPECT_FALSE(fs::exists(jobFile));
}

TEST_F(SpoolerTest, MnemovarPrintsThePairsAsOneTextJob) {
    // Typed in UTF-8, kept in code page 437, handed to the spooler in UTF-8.
    ASSERT_NO_FATAL_FAILURE(printPairs({{"Café crème?", "░▒▓ ½"}, {"", "no question"}}, ""));
    EXPECT_EQ(onlyJobPrinted(),
              "THIS IS QUESTION AND ANSWER # 1 \nCafé crème?\n░▒▓ ½\n\n\n"
              "THIS IS QUESTION AND ANSWER # 2 \n\nno question\n\n\n")
        << log();
}

// A queue that is not there or refuses jobs: the report names the queue and
// gives what lp said, and the pitch the job set is not kept.
TEST_F(SpoolerTest, RefusedJobIsAFailureNamingTheQueue) {
    std::string said;
    ASSERT_EQ(tool("cupsreject", {PdfQueue}, &said), 0) << said;
    struct Case {
        std::string lpt1, lpSays;
    };
    const std::vector<Case> cases = {
        {"lp:no-such-queue", "The printer or class does not exist."},
        {"lp:" + PdfQueue, "not accepting jobs"},
    };
    const auto env = pointedAtScheduler();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lpt1);
        auto port = plat::PrinterPort::open(c.lpt1);
        ASSERT_TRUE(port.openStatus().ok()) << port.openStatus().message;
        ASSERT_TRUE(port.write("\x1bMTHIS IS QUESTION AND ANSWER # 1 \r\n").ok());
        const auto status = port.close();
        EXPECT_EQ(status.message.rfind("printer LPT1 (" + c.lpt1 + "): write fault (the job was not accepted: lp "
                                       "exited with status 1: lp: ", 0), 0u) << status.message;
        EXPECT_NE(status.message.find(c.lpSays), std::string::npos) << status.message;
    }
    EXPECT_FALSE(fs::exists(pitchHome / "mnemovar"));
}

// On the PDF queue the printed characters are measured: 7.2 points apart at
// pica (10 an inch), 6.0 at elite (12 an inch).
TEST_F(SpoolerTest, PdfQueuePrintsAtThePitchThePrinterWasLeftAt) {
    const std::string lpt1 = "lp:" + PdfQueue;
    const std::string question = "Où est née Marie Curie, et en quelle année?";
    const Pairs pairs = {{question, "à Varsovie, en 1867"}, {"Café crème?", "░▒▓ ½"}};
    // The question is the second line printed, the first after the header.
    const auto advance = [&](const fs::path& pdf) {
        const auto lines = testing_support::pdfLines(wordsOf(pdf));
        return lines.size() < 6 ? 0.0 : (lines[1].right - lines[1].left) / characters(question);
    };

    ASSERT_NO_FATAL_FAILURE(printPairs(pairs, lpt1));
    EXPECT_NEAR(advance(awaitPdfJobs(1)), 7.2, 0.01) << "a fresh printer prints at pica";

    auto options = client({Elitepitch}, dir / "stdout.txt");
    options.env.emplace_back("LPT1", lpt1);
    testing_support::ChildProcess elitepitch(options);
    ASSERT_TRUE(elitepitch.wait(60s)) << readFile(dir / "stdout.txt");
    ASSERT_EQ(elitepitch.exitCode(), 0) << readFile(dir / "stdout.txt");
    std::string jobs;
    EXPECT_EQ(tool("lpstat", {"-W", "all", "-o"}, &jobs), 0);
    EXPECT_EQ(std::ranges::count(jobs, '\n'), 1) << "elitepitch submitted a job: " << jobs;

    ASSERT_NO_FATAL_FAILURE(printPairs(pairs, lpt1));
    const fs::path elite = awaitPdfJobs(2);
    EXPECT_NEAR(advance(elite), 6.0, 0.01) << "after elitepitch";

    // The same lines sent as UTF-8 text at 12 an inch, with half-inch margins: the printout holds
    // exactly these lines, its letters the same glyphs in the same places.
    // (The text filter's font has no map back to Unicode, so pdftotext gives
    // glyph numbers; they are compared, not read.)
    const fs::path reference = dir / "reference.txt";
    writeFile(reference, "THIS IS QUESTION AND ANSWER # 1 \n" + question + "\nà Varsovie, en 1867\n\n\n"
                         "THIS IS QUESTION AND ANSWER # 2 \nCafé crème?\n░▒▓ ½\n\n\n");
    std::string said;
    ASSERT_EQ(tool("lp", {"-d", PdfQueue, "-o", "document-format=text/plain", "-o", "cpi=12", "-o", "lpi=6", "-o",
                          "page-left=36", "-o", "page-right=36", "-o", "page-top=36", "-o", "page-bottom=36",
                          reference.string()}, &said), 0) << said;
    const auto expected = wordsOf(awaitPdfJobs(3));
    const auto printed = wordsOf(elite);
    ASSERT_EQ(printed.size(), expected.size());
    ASSERT_FALSE(printed.empty());
    for (std::size_t i = 0; i < printed.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(printed[i].text, expected[i].text);
        EXPECT_DOUBLE_EQ(printed[i].xMin, expected[i].xMin);
        EXPECT_DOUBLE_EQ(printed[i].yMin, expected[i].yMin);
        EXPECT_DOUBLE_EQ(printed[i].xMax, expected[i].xMax);
    }

    // ESC @ resets the printer: back to pica, and no job for it.
    {
        const auto env = pointedAtScheduler();
        auto port = plat::PrinterPort::open(lpt1);
        ASSERT_TRUE(port.write("\x1b@").ok());
        ASSERT_TRUE(port.close().ok());
    }
    ASSERT_NO_FATAL_FAILURE(printPairs(pairs, lpt1));
    EXPECT_NEAR(advance(awaitPdfJobs(4)), 7.2, 0.01) << "after a reset";
}

// Without the queue it names, elitepitch has nothing to initialize: the
// printer is not ready (152) and no pitch is kept for it.
TEST_F(SpoolerTest, ElitePitchWithoutItsQueueIsNotReady) {
    struct Case {
        std::string label;
        testing_support::EnvChanges env;
        int exitCode;
    };
    const std::string noScheduler = (dir / "no-scheduler.sock").string();
    const std::vector<Case> cases = {
        {"the default queue", {}, 0},
        {"a queue, named in another case", {{"LPT1", "lp:MNEMOVAR-PDF"}}, 0},
        {"a queue that is not there", {{"LPT1", "lp:no-such-queue"}}, 152},
        {"no scheduler for the default queue", {{"CUPS_SERVER", noScheduler}}, 152},
        {"no scheduler for a queue", {{"CUPS_SERVER", noScheduler}, {"LPT1", "lp:" + Queue}}, 152},
    };
    std::string screen;
    for (int i = 0; i < 24; ++i) screen += "\r\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(pitchHome);
        auto options = client({Elitepitch}, dir / "stdout.txt");
        options.env.insert(options.env.end(), c.env.begin(), c.env.end());
        testing_support::ChildProcess elitepitch(options);
        ASSERT_TRUE(elitepitch.wait(60s)) << readFile(dir / "stdout.txt");
        EXPECT_EQ(elitepitch.exitCode(), c.exitCode) << readFile(dir / "stdout.txt");
        if (c.exitCode == 0) {
            EXPECT_EQ(readFile(dir / "stdout.txt").find("Runtime error"), std::string::npos);
            EXPECT_TRUE(fs::exists(pitchHome / "mnemovar"));
        } else {
            EXPECT_EQ(readFile(dir / "stdout.txt"), screen + "Runtime error 152 at 0000:0051.\r\n");
            EXPECT_FALSE(fs::exists(pitchHome / "mnemovar"));
        }
    }
    std::string jobs;
    EXPECT_EQ(tool("lpstat", {"-W", "all", "-o"}, &jobs), 0);
    EXPECT_EQ(jobs, "");
}

// "Printing without a printer" tells the PDF printer's queue missing (here)
// from there (CupsPdfTest) by what lpstat says: its words, quoted.
TEST_F(SpoolerTest, ReadmeQuotesWhatLpstatSaysOfAMissingQueue) {
    const std::string said = lpstatDevice("PDF");
    EXPECT_EQ(said, "lpstat: Invalid destination name in list \"PDF\".\n");
    expectQuotedInReadme(said);
}

class CupsPdfTest : public SpoolerTest {
protected:
    void SetUp() override {
        cupsPdf = true;
        SpoolerTest::SetUp();
    }

    // The PDF files the printer has made for the user (root: the tests run as root).
    std::vector<fs::path> pdfFiles() const {
        std::vector<fs::path> files;
        const fs::path folder = dir / "pdf-home/root/PDF";
        if (fs::is_directory(folder))
            for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
        return files;
    }

    // Waits until the printer has made its file and no job is left: the one file.
    fs::path onlyPdfFile() {
        std::vector<fs::path> files;
        const auto deadline = Clock::now() + 60s;
        for (std::string pending; files.empty() || !pending.empty(); files = pdfFiles()) {
            if (Clock::now() > deadline) {
                ADD_FAILURE() << "no PDF file: " << pending << log();
                return {};
            }
            tool("lpstat", {"-o"}, &pending);
            std::this_thread::sleep_for(50ms);
        }
        EXPECT_EQ(files.size(), 1u);
        return files[0];
    }

    std::string bboxOf(const fs::path& pdf) {
        std::string html;
        EXPECT_EQ(tool("pdftotext", {"-bbox", pdf.string(), "-"}, &html), 0) << html;
        return html;
    }
};

// Printing without a printer: LPT1=lp:PDF prints the pairs into a PDF file
// named after the job's title, at the pitch elitepitch left, 6.0 points a
// character at elite.
TEST_F(CupsPdfTest, PairsPrintToAPdfFileAtElitePitch) {
    const std::string question = "Où est née Marie Curie, et en quelle année?";
    auto options = client({Elitepitch}, dir / "stdout.txt");
    options.env.emplace_back("LPT1", "lp:PDF");
    testing_support::ChildProcess elitepitch(options);
    ASSERT_TRUE(elitepitch.wait(60s)) << readFile(dir / "stdout.txt");
    ASSERT_EQ(elitepitch.exitCode(), 0) << readFile(dir / "stdout.txt");

    ASSERT_NO_FATAL_FAILURE(printPairs({{question, "à Varsovie, en 1867"}}, "lp:PDF"));
    const fs::path file = onlyPdfFile();
    // The job's title, mnemovar, names the file, and the printer's own
    // label, the job's number, follows it (one job here, the first).
    EXPECT_EQ(file.filename(), "mnemovar-job_1.pdf");
    const std::string html = bboxOf(file);
    const auto words = testing_support::pdfWords(html);
    const auto lines = testing_support::pdfLines(words);
    ASSERT_GE(lines.size(), 3u) << html;
    // The question is the second line printed, the first after the header.
    EXPECT_NEAR((lines[1].right - lines[1].left) / characters(question), 6.0, 0.01);
    std::string text;
    for (const auto& w : words) text += w.text + " ";
    EXPECT_NE(text.find("THIS IS QUESTION AND ANSWER # 1 Où est née Marie Curie, et en quelle année? à Varsovie, en 1867"),
              std::string::npos)
        << text;
}

// A printout on paper has margins, and so does its PDF: half an inch on
// every side of every page, the text starting at the left one and a line too
// long for the page wrapped inside the right one, no word lost.
TEST_F(CupsPdfTest, TextKeepsItsMarginsOnEveryPage) {
    std::string text, expected;
    for (int i = 0; i < 30; ++i) text += "longline" + std::to_string(i) + " ";  // past the right margin at pica
    text += "\r\n";
    for (int i = 1; i <= 70; ++i) text += "line" + std::to_string(i) + "\r\n";  // past the bottom of the first page
    {
        const auto env = pointedAtScheduler();
        auto port = plat::PrinterPort::open("lp:PDF");
        ASSERT_TRUE(port.openStatus().ok()) << port.openStatus().message;
        ASSERT_TRUE(port.write(text).ok());
        const auto status = port.close();
        ASSERT_TRUE(status.ok()) << status.message;
    }
    const fs::path file = onlyPdfFile();
    ASSERT_FALSE(file.empty());
    const auto pages = testing_support::pdfPages(bboxOf(file));
    ASSERT_EQ(pages.size(), 2u);
    std::string printed;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        SCOPED_TRACE("page " + std::to_string(p + 1));
        const auto& page = pages[p];
        ASSERT_FALSE(page.words.empty());
        double left = page.width, right = 0, top = page.height, bottom = 0;
        for (const auto& w : page.words) {
            left = std::min(left, w.xMin);
            right = std::max(right, w.xMax);
            top = std::min(top, w.yMin);
            bottom = std::max(bottom, w.yMax);
            printed += w.text;
        }
        EXPECT_NEAR(left, 36.0, 0.5);
        EXPECT_LE(right, page.width - 36.0);
        // The first line at the top margin: its box starts below it, within a line.
        EXPECT_GE(top, 36.0);
        EXPECT_LT(top, 36.0 + 12.0);
        EXPECT_LE(bottom, page.height - 36.0);
    }
    // The filter wraps a long line at any character: the text is compared without its blanks.
    const auto withoutBlanks = [](std::string t) {
        std::erase_if(t, [](char c) { return c == ' ' || c == '\r' || c == '\n'; });
        return t;
    };
    EXPECT_EQ(withoutBlanks(printed), withoutBlanks(text));
}

TEST_F(CupsPdfTest, ReadmeQuotesWhatLpstatSaysOfTheQueue) {
    const std::string said = lpstatDevice("PDF");
    EXPECT_EQ(said, "device for PDF: cups-pdf:/\n");
    expectQuotedInReadme(said);
}

}  // namespace
