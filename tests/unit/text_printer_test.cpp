// The text printer of a spooler queue: the Epson bytes it reads, and the
// jobs it hands to lp at the pitch it keeps.
#include "printer/epson.h"
#include "printer/port.h"

#include <gtest/gtest.h>

#include "support/ci.h"
#include "support/files.h"
#include "support/scoped_env.h"
#include "support/test_locale.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using plat::DeviceError;
using plat::interpretEpson;
using plat::PrinterPitch;
using plat::PrinterPort;
using plat::PrinterStatus;
using Kind = PrinterStatus::Kind;
using testing_support::readFile;
using testing_support::ScopedEnv;
using testing_support::writeFile;

// All the bytes of a literal, NULs included.
template <std::size_t N>
std::string bytes(const char (&literal)[N]) {
    // N counts the NUL the compiler adds at the end, hence N - 1. Passing the length keeps the
    // NULs inside, where building a string from the bare pointer would stop at the first one.
    return std::string(literal, N - 1);
}

// The words lp is given for a job at cpi characters per inch after queueArgs:
// titled with the name of the program that prints it, with margins of half
// an inch.
std::string lpArgs(const std::string& queueArgs, int cpi) {
    // The lp script notes its arguments with echo "$*", which joins them with single blanks and
    // ends the line. So queueArgs must be empty or end in a blank, as in "-d a ", and the result
    // can be compared with the noted file byte for byte.
    return queueArgs + "-t " + program_invocation_short_name + " -o TitlePref=1 -o document-format=text/plain -o cpi=" +
           std::to_string(cpi) + " -o lpi=6 -o page-left=36 -o page-right=36 -o page-top=36 -o page-bottom=36\n";
}

// The first member is the pitch chosen in characters per inch, the second tells whether condensed
// print is on. They are kept apart so that ending condensed print can return to the pitch chosen
// before.
constexpr PrinterPitch Pica{10, false};
constexpr PrinterPitch Elite{12, false};

TEST(TextPrinter, TextAndLineEnds) {
    struct Case {
        std::string label, bytes, text;
    };
    // Some literals are split in two because a hex escape takes every hex digit that follows:
    // "\x7fb" would be read as one escape, not as the byte 0x7F and the letter b.
    const std::vector<Case> cases = {
        {"CR LF, LF and CR alone end lines", "a\r\nb\nc\rd", "a\nb\nc\nd"},
        {"CR LF LF is two lines", "a\r\n\nb", "a\n\nb"},
        {"FF starts a page", "one\r\n\ftwo", "one\n\ftwo"},
        {"code page 437 letters and boxes", "Caf\x82 cr\x8Ame \xB0\xB1\xB2 \xAB \xC9\xCD\xBB", "Café crème ░▒▓ ½ ╔═╗"},
        {"control bytes print nothing", "a\x01\x07\x08\x0b\x0e\x14\x18\x1a\x7f" "b", "ab"},
        {"a tab moves on", "a\tb", "a\tb"},
        {"NUL prints nothing", bytes("a\0b"), "ab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto out = interpretEpson(c.bytes, Pica);
        EXPECT_EQ(out.text, c.text);
        EXPECT_TRUE(out.printed);
    }
}

TEST(TextPrinter, PitchCommands) {
    struct Case {
        std::string label, bytes;
        PrinterPitch start, after;
    };
    // Condensed print and pitch change independently: SI on Elite gives {12, true}, and DC2 then
    // gives Elite back, not Pica. ESC @ clears both. None of these inputs holds a printable
    // character, so printed stays false and the text empty, which is how the port can tell a job
    // of commands alone.
    const std::vector<Case> cases = {
        {"ESC M elite", "\x1bM", Pica, Elite},
        {"ESC P pica", "\x1bP", Elite, Pica},
        {"ESC g 15 cpi", "\x1bg", Pica, {15, false}},
        {"SI condensed", "\x0f", Elite, {12, true}},
        {"ESC SI condensed", "\x1b\x0f", Pica, {10, true}},
        {"DC2 ends condensed, keeps the pitch", "\x0f\x12", Elite, Elite},
        {"ESC @ resets to pica", "\x1bM\x0f\x1b@", Elite, Pica},
        {"last one wins", "\x1bM\x1bg\x1bM", Pica, Elite},
        {"ESC at the very end is dropped", "\x1b", Elite, Elite},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto out = interpretEpson(c.bytes, c.start);
        EXPECT_EQ(out.after, c.after);
        EXPECT_FALSE(out.printed);
        EXPECT_EQ(out.text, "");
    }
    // The pitch for lp combines both members: 12 condensed becomes 17, while without condensing
    // the number is passed on as it is.
    EXPECT_EQ(PrinterPitch({12, true}).cpi(), 17);
    EXPECT_EQ(Elite.cpi(), 12);
}

TEST(TextPrinter, JobPrintsAtThePitchOfItsFirstCharacter) {
    // A job has two pitches: pitch is the one in force at its first printed character, after the
    // one left at its end. Here ESC M comes before "first", so the whole job is Elite; the later
    // ESC P does not alter that, and the closing ESC g only shows in after. In "x\x1bM" the
    // command comes too late, and pitch stays Pica.
    const auto out = interpretEpson("\x1bMfirst\r\n\x1bPsecond\r\n\x1bg", Pica);
    EXPECT_EQ(out.pitch, Elite);
    EXPECT_EQ(out.after, (PrinterPitch{15, false}));
    EXPECT_EQ(out.text, "first\nsecond\n");
    EXPECT_EQ(interpretEpson("x\x1bM", Pica).pitch, Pica);
}

// Every other command is passed over whole, its parameters included, however
// they look: "[" and "]" stand around what must print.
TEST(TextPrinter, OtherCommandsAreSkippedWhole) {
    struct Case {
        std::string label, bytes;
    };
    // Parameters are filled with M, P and g, so a command skipped too short leaves letters between
    // the brackets, and one skipped too long swallows the "]". Lengths come low byte first: after
    // ESC K, 3 and 0 announce the three bytes MPg. ESC * with two columns of three bytes takes
    // six. The plain raster band has 2 rows of 9 dots, rounded up to 2 bytes each, so four bytes
    // follow. The run-length band needs 4 bytes for 32 dots: 0x01 brings two literal bytes, 0xFF
    // repeats g twice.
    const std::vector<Case> cases = {
        {"no parameters", "[\x1b" "E\x1b" "4\x1b" "5]"},
        {"one parameter", "[\x1b!A\x1b-1\x1bW1\x1bwM\x1b" "3P]"},
        {"two parameters", "[\x1b$MP\x1b\\ab]"},
        {"three", bytes("[\x1bXMPg\x1b:\0AB]")},
        {"ESC C n and ESC C NUL n", bytes("[\x1b" "CM\x1b" "C\0M]")},
        {"ESC ( with its length", bytes("[\x1b(U\x01\0M\x1b(-\x03\0MPg]")},
        {"bit image ESC K", bytes("[\x1bK\x03\0MPg]")},
        {"bit image ESC * three bytes a column", bytes("[\x1b*\x27\x02\0MPgMPg]")},
        {"tab stops to NUL", bytes("[\x1b" "D\x08\x10M\0]")},
        {"raster band, plain", bytes("[\x1b.\0\x0a\x0a\x02\x09\0MPgM]")},
        {"raster band, run-length", bytes("[\x1b.\x01\x0a\x0a\x01\x20\0\x01MP\xffg]")},
        {"user characters", bytes("[\x1b&\0AA\0\x01\0MPg]")},
        {"unknown letter alone", "[\x1b" "~]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto out = interpretEpson(c.bytes, Pica);
        EXPECT_EQ(out.text, "[]");
        // A letter of the parameters taken for a pitch command would show here even if the text
        // came out right.
        EXPECT_EQ(out.after, Pica);
    }
    // A command cut short by the end of the job takes the rest.
    EXPECT_EQ(interpretEpson(bytes("x\x1bK\x10\0MP"), Pica).text, "x");
}

// A text printer: LPT1 unset, empty or lp:QUEUE, with a stand-in lp that
// notes its arguments and its input, a stand-in lpstat that knows a default
// queue and the queues the tests use, and the pitch kept in the scratch folder.
class TextPrinterTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(bin);
        // Both files are appended to, so several jobs in one test pile up in order, and a file
        // that does not exist proves that lp was never started. The script reads its input to the
        // end and prints a request line as lp does.
        writeFile(bin / "lp",
                  "#!/bin/sh\n"
                  "echo \"$*\" >> " + jobs.string() + ".args\n"
                  "cat >> " + jobs.string() + "\n"
                  "echo 'request id is fake-1 (0 file(s))'\n");
        // The script is found through PATH and executed, so it needs the execute permission.
        fs::permissions(bin / "lp", fs::perms::owner_all);
        lpstat();
    }
    // The stand-in lpstat, noting its arguments; by default it knows the queues.
    void lpstat(const std::string& body = {}) {
        // Each call replaces the script, so a test can change the answers halfway. The note of
        // LC_ALL and the arguments comes before the body, so it is written even when the body
        // fails or never ends. In the usual body -d names the default queue and -e lists the
        // queues, one of them with an instance after a slash.
        testing_support::writeScript(bin / "lpstat",
                                     "echo \"LC_ALL=$LC_ALL $*\" >> " + (dir / "lpstat.args").string() + "\n" +
                                         (body.empty() ? "case $1 in\n"
                                                         "-d) echo 'system default destination: office-2' ;;\n"
                                                         "-e) printf 'a\\nb\\noffice-2\\noffice-2/duplex\\nq\\n' ;;\n"
                                                         "esac\n"
                                                       : body));
    }

    // Sends the bytes as one job; its close status.
    PrinterStatus job(const std::optional<std::string>& setting, const std::string& bytes) {
        // The variable has to be in place before open, which picks the printer from it. The first
        // step that fails gives the result, so a caller sees one status whether the trouble came
        // at open, write or close.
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
        // Descriptor 2 itself is redirected, so text is caught however it is written, by this
        // process or by a command that inherits it. The saved copy is put back before the file is
        // read, so test failures reported later reach the real standard error.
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

    // The order of these members matters. Each path is built from the one above it, and the two
    // variables come last, so they are restored before the scratch folder goes. The bin folder
    // stands first in PATH to win over an installed lp, with the old PATH behind it so that the
    // scripts still find cat. XDG_STATE_HOME keeps the tests away from the pitches of the user
    // running them.
    testing_support::TempDir temp;
    const fs::path dir = temp.path();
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
        // The scripts append and the pitch outlives a job, so each case starts by removing what
        // the case before it left.
        fs::remove_all(state);
        fs::remove(jobs);
        fs::remove(jobs.string() + ".args");
        {
            ScopedEnv lpt1("LPT1", c.setting);
            EXPECT_EQ(PrinterPort::open().messagePrefix(), c.name);
        }
        // Commands alone set the pitch and print nothing.
        ASSERT_TRUE(job(c.setting, "\x1bM").ok());
        EXPECT_FALSE(fs::exists(jobs));
        EXPECT_EQ(kept(c.stateFile), "cpi 12\n");

        // This job holds no pitch command, so the 12 in its arguments can only come from the file
        // the job before it kept. The noted arguments are a single line, which also shows that the
        // job of commands alone did not start lp.
        const auto status = job(c.setting, "Caf\x82\r\n\xB0 \xAB\r\n");
        ASSERT_TRUE(status.ok()) << status.message;
        EXPECT_EQ(readFile(jobs), "Café\n░ ½\n");
        EXPECT_EQ(readFile(jobs.string() + ".args"), lpArgs(c.queueArgs, 12));

        // ESC @ comes before the x, so this job already prints at 10 and that is kept. The
        // arguments now hold two lines, the older one first.
        ASSERT_TRUE(job(c.setting, "\x1b@x").ok());
        EXPECT_EQ(kept(c.stateFile), "cpi 10\n");
        EXPECT_EQ(readFile(jobs.string() + ".args"),
                  lpArgs(c.queueArgs, 12) +
                  lpArgs(c.queueArgs, 10));
    }
}

TEST_F(TextPrinterTest, EachQueueKeepsItsOwnPitch) {
    // Queue a is left at 15. Queue b gets SI on top of pica, {10, true}, which lp is given as 17.
    // The jobs that print come afterwards and in turn, so a pitch shared between queues would show
    // in one of them.
    ASSERT_TRUE(job("lp:a", "\x1bg").ok());
    ASSERT_TRUE(job("lp:b", "\x0f").ok());
    ASSERT_TRUE(job("lp:a", "x").ok());
    ASSERT_TRUE(job("lp:b", "y").ok());
    ASSERT_TRUE(job(std::nullopt, "z").ok());
    EXPECT_EQ(readFile(jobs.string() + ".args"),
              lpArgs("-d a ", 15) +
              lpArgs("-d b ", 17) +
              lpArgs("", 10));
    // The job for the default queue started at pica and ended there, so there was no change to
    // keep and no file is made.
    EXPECT_FALSE(fs::exists(state / "mnemovar/default-queue.pitch"));
}

TEST_F(TextPrinterTest, KeptPitchThatMakesNoSenseIsResetWithANote) {
    fs::create_directories(state / "mnemovar");
    // 99 is no pitch the printer can be set to. The job goes through at pica, and the file is
    // written again although the job itself holds no pitch command; otherwise the note would come
    // back with every job.
    writeFile(state / "mnemovar/default-queue.pitch", "cpi 99\n");
    const auto [status, noted] = jobNoting(std::nullopt, "x");
    ASSERT_TRUE(status.ok()) << status.message;
    EXPECT_EQ(readFile(jobs.string() + ".args"), lpArgs("", 10));
    EXPECT_EQ(kept(), "cpi 10\n");
    EXPECT_NE(noted.find((state / "mnemovar/default-queue.pitch").string() +
                         " held no pitch the printer knows; it is reset to pica (10 cpi)\n"),
              std::string::npos)
        << noted;
}

// The note is for the terminal, in the locale's character set: in UTF-8 a
// letter whose UTF-8 holds 0x9B stays, in ISO 8859-1 that byte is a CSI.
TEST_F(TextPrinterTest, NoteOnAKeptPitchSendsNoControlOfItsPath) {
    // ESC, a C1 CSI as a raw byte and in UTF-8, and a letter whose UTF-8 holds 0x9B.
    const fs::path home = dir / "st\x1b[2J\x9b" "31m\xc2\x9b" "32m\xc4\x9b";
    ScopedEnv stateHome("XDG_STATE_HOME", home.string());
    fs::create_directories(home / "mnemovar");
    const std::string locales = testing_support::builtLocale("en_US", "ISO-8859-1", "en_US.ISO-8859-1");
    if (locales.empty()) SKIP_UNLESS_CI("localedef cannot build en_US.ISO-8859-1 (Debian package: locales)");
    ScopedEnv locpath("LOCPATH", locales);
    struct Case {
        const char* locale;
        std::string shown;
    };
    // The same bytes are expected differently by locale. In UTF-8 the lone 0x9B is invalid, 0xC2
    // 0x9B is one control character and becomes one "?", and 0xC4 0x9B is a letter and stays. In
    // ISO 8859-1 every byte is a character, so 0xC2 and 0xC4 stay as letters and each 0x9B after
    // them becomes "?". ESC is replaced in both, which leaves "[2J" as plain text.
    for (const Case& c : {Case{"C.UTF-8", "st?[2J?31m?32m\xc4\x9b"}, Case{"en_US.ISO-8859-1", "st?[2J?31m\xc2?32m\xc4?"}}) {
        SCOPED_TRACE(c.locale);
        // Written anew for each locale, because the job of the round before reset it and there
        // would be no note.
        writeFile(home / "mnemovar/default-queue.pitch", "cpi 99\n");
        std::pair<PrinterStatus, std::string> noted;
        {
            const testing_support::CtypeLocale locale(c.locale);
            ASSERT_TRUE(locale.active());
            noted = jobNoting(std::nullopt, "x");
        }
        ASSERT_TRUE(noted.first.ok()) << noted.first.message;
        EXPECT_NE(noted.second.find((dir / c.shown / "mnemovar/default-queue.pitch").string() + " held no pitch"),
                  std::string::npos)
            << noted.second;
    }
}

TEST_F(TextPrinterTest, KeptPitchThatCannotBeReadOrWrittenIsAPrinterFailure) {
    struct Case {
        std::string label, stateHome, setting;
        bool atOpen;
        int errnum;
        std::string says;
    };
    // A folder with the name of the pitch file makes reading fail with EISDIR, and a plain file
    // used as the state folder gives ENOTDIR. Both show at open, before anything is sent.
    fs::create_directories(state / "mnemovar/default-queue.pitch");
    writeFile(dir / "plain", "");
    const std::vector<Case> cases = {
        {"a folder in its place", state.string(), "", true, EISDIR, "cannot read its pitch from "},
        {"no folder can be made for a job of commands alone", "/proc/self/mnemovar-test", "", false, ENOENT,
         "cannot keep its pitch in "},
        {"a file in the way", (dir / "plain").string(), "lp:q", true, ENOTDIR, "cannot read its pitch from "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ScopedEnv stateHome("XDG_STATE_HOME", c.stateHome);
        ScopedEnv lpt1("LPT1", c.setting);
        auto port = PrinterPort::open();
        PrinterStatus failure = port.openStatus();
        // Nothing is kept there yet, so open succeeds. ESC M changes the pitch without printing,
        // and the failure to make the folder comes out at close, where the pitch is kept. Nothing
        // reached paper, so it counts as a failure and not as a note.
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

// A printout the spooler took is printed: that its pitch could not be kept
// afterwards is only a note.
TEST_F(TextPrinterTest, PrintoutTakenButPitchNotKeptIsPrintedWithANote) {
    ScopedEnv stateHome("XDG_STATE_HOME", "/proc/self/mnemovar-test");
    // ESC M makes the pitch differ from the one at the start, so there is something to keep, and
    // the x makes it a printout. Once lp has accepted it, reporting a failure could lead the user
    // to print it twice, so the status stays ok.
    const auto [status, noted] = jobNoting("lp:q", "\x1bMx\r\n");
    EXPECT_TRUE(status.ok()) << status.message;
    EXPECT_EQ(readFile(jobs), "x\n");
    EXPECT_EQ(noted, std::string(program_invocation_short_name) +
                         ": the printout went to the queue q, but its pitch could not be kept in "
                         "/proc/self/mnemovar-test/mnemovar/queue-q.pitch: No such file or directory\n");
}

// A job of commands alone puts nothing on paper, so the spooler is asked
// (lpstat, in the C locale) whether the queue is there; not there, the
// printer is not ready and its pitch is not kept.
TEST_F(TextPrinterTest, JobOfCommandsAloneFindsAQueueThatIsNotThereNotReady) {
    struct Case {
        std::string label;
        std::optional<std::string> setting;
        std::string lpstat;  // the stand-in's body; "" keeps the one of SetUp
        Kind kind;
        int number;
        std::string says;
    };
    const int notReady = static_cast<int>(DeviceError::NotReady);
    const std::vector<Case> cases = {
        {"the default queue", std::nullopt, "", Kind::Ok, 0, ""},
        {"a queue, named in another case", "lp:OFFICE-2", "", Kind::Ok, 0, ""},
        {"no default queue", std::nullopt, "echo 'no system default destination'\n", Kind::Device, notReady,
         "not ready (the spooler has no default queue: no system default destination)"},
        {"no such queue", "lp:office", "", Kind::Device, notReady, "not ready (the spooler has no queue office)"},
        {"an instance is not its queue", "lp:duplex", "", Kind::Device, notReady, "no queue duplex"},
        {"lpstat fails", "lp:a", "echo 'lpstat: Bad file descriptor' >&2\nexit 1\n", Kind::Device, notReady,
         "not ready (the spooler has no queue a: lpstat: Bad file descriptor)"},
        {"lpstat never answers", "lp:a", "exec sleep 60\n", Kind::Device, notReady,
         "not ready (no progress in 0.3 seconds; lpstat was ended)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Only the case that waits for lpstat gets the short limit, picked by the text it expects.
        // The script sleeps for 60 seconds, so without the limit of 0.3 the test would hang on it.
        const ScopedEnv timeout("LPT1_TIMEOUT", c.says.find("no progress") != std::string::npos
                                                    ? std::optional<std::string>("0.3")
                                                    : std::nullopt);
        fs::remove_all(state);
        fs::remove(dir / "lpstat.args");
        lpstat(c.lpstat);
        const auto status = job(c.setting, "\x1bM");
        EXPECT_EQ(status.kind, c.kind) << status.message;
        EXPECT_EQ(status.number, c.number) << status.message;
        EXPECT_NE(status.message.find(c.says), std::string::npos) << status.message;
        // The state folder was removed above and ESC M always changes the pitch from pica, so the
        // folder is there exactly when the job was accepted.
        EXPECT_EQ(fs::exists(state / "mnemovar"), status.ok());
        // A named queue is looked up in the list from -e, the default queue is asked for with -d.
        // The file is appended to, so this also shows that lpstat ran just once.
        EXPECT_EQ(readFile(dir / "lpstat.args"), c.setting ? "LC_ALL=C -e\n" : "LC_ALL=C -d\n");
    }
    // PATH is cut down to the bin folder as well, or an lpstat installed on the machine would be
    // found instead. A command that cannot be started is a general failure, unlike one that ran
    // and did not find the queue.
    fs::remove(bin / "lpstat");
    const ScopedEnv path("PATH", bin.string());
    const auto status = job("lp:a", "\x1bM");
    EXPECT_EQ(status.number, static_cast<int>(DeviceError::GeneralFailure)) << status.message;
    EXPECT_NE(status.message.find("cannot start lpstat: No such file or directory"), std::string::npos) << status.message;
    EXPECT_FALSE(fs::exists(jobs));
}

TEST_F(TextPrinterTest, QueueAndSpoolerFailuresNameTheQueueAndWhatLpSaid) {
    // This lp reads the whole job before it fails, so the write succeeds and the refusal is known
    // only from the exit status at close. Its line on standard error ends up in the message.
    writeFile(bin / "lp", "#!/bin/sh\ncat > /dev/null\necho 'lp: Error - The printer or class does not exist.' >&2\nexit 1\n");
    const auto refused = job("lp:gone", "x");
    EXPECT_EQ(refused.kind, Kind::Device);
    EXPECT_EQ(refused.number, static_cast<int>(DeviceError::WriteFault));
    EXPECT_EQ(refused.message, "printer LPT1 (lp:gone): write fault (the job was not accepted: lp exited with "
                               "status 1: lp: Error - The printer or class does not exist.)");
    // The job did not print, so the pitch it set is not kept.
    EXPECT_FALSE(job("lp:gone", "\x1bMx").ok());
    EXPECT_FALSE(fs::exists(state / "mnemovar/queue-gone.pitch"));

    // These names are empty, hold a blank, hold a slash or hold a control character. Each is
    // turned down as a general failure, which differs from the write fault of a queue that lp
    // refuses.
    for (const std::string bad : {"lp:", "lp:two words", "lp:a/b", "lp:a\x1b"}) {
        const auto status = job(bad, "x");
        EXPECT_EQ(status.number, static_cast<int>(DeviceError::GeneralFailure)) << bad;
        EXPECT_NE(status.message.find("no queue name after lp:"), std::string::npos) << status.message;
    }
}

}  // namespace
