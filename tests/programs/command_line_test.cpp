// --help and --version of both programs, run as the user runs them: answered
// on standard output and nothing else done; every other argument ignored.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <termios.h>

#include "drill/version.h"
#include "support/child_process.h"
#include "support/files.h"
#include "support/pty_session.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ChildProcess;
using testing_support::ProcessOptions;
using testing_support::Stream;

struct Program {
    std::string name, path;
};

const Program Programs[] = {
    {"mnemovar", MNEMOVAR_BINARY_DIR "/drill/mnemovar"},
    {"elitepitch", MNEMOVAR_BINARY_DIR "/elitepitch/elitepitch"},
};

// What a run left: its status and streams, and every file it made in its
// folder (the printer file LPT1 names, the state folder).
struct Ran {
    int exitCode = -1;
    std::string out, err;
    std::vector<std::string> filesMade;
    std::string printed;  // what the printer file holds
};

class CommandLineTest : public ::testing::Test {
protected:
    ProcessOptions options(const Program& program, const std::vector<std::string>& args) {
        ProcessOptions o;
        o.argv = {program.path};
        o.argv.insert(o.argv.end(), args.begin(), args.end());
        o.env = {{"LPT1", (dir / "lpt1.prn").string()}, {"XDG_STATE_HOME", (dir / "state").string()},
                 {"TERM", "xterm-256color"},           {"LANG", "C.UTF-8"},
                 {"LC_ALL", std::nullopt},             {"PATH", "/usr/bin:/bin"}};
        o.workingDirectory = dir.string();
        o.out = Stream::pipe();
        o.err = Stream::pipe();
        return o;
    }

    Ran run(const ProcessOptions& o) {
        Ran ran;
        {
            ChildProcess child(o);
            EXPECT_TRUE(child.wait(std::chrono::seconds(30)));
            ran.exitCode = child.exitCode();
            ran.out = child.stdoutText();
            ran.err = child.stderrText();
        }
        for (const auto& e : fs::recursive_directory_iterator(dir))
            ran.filesMade.push_back(fs::relative(e.path(), dir).string());
        std::sort(ran.filesMade.begin(), ran.filesMade.end());
        if (fs::exists(dir / "lpt1.prn")) ran.printed = testing_support::readFile(dir / "lpt1.prn");
        fs::remove_all(dir);
        fs::create_directories(dir);
        return ran;
    }

    testing_support::TempDir temp;
    const fs::path dir = temp.path() / "run";

    void SetUp() override { fs::create_directories(dir); }
};

enum class Answer { Help, Version };

// The answer a GNU program gives: a usage that names the program, or its
// name and version first; plain lines of printable ASCII.
void expectAnswer(const std::string& out, const std::string& program, Answer answer) {
    if (answer == Answer::Help) {
        const std::string usage = "Usage: " + program;
        EXPECT_TRUE(out.starts_with(usage + " ") || out.starts_with(usage + "\n")) << out;
        EXPECT_NE(out.find("--version"), std::string::npos) << out;
        EXPECT_NE(out.find("man " + program), std::string::npos) << out;
    } else {
        const std::string first = out.substr(0, out.find('\n'));
        EXPECT_TRUE(first.starts_with(program + " ")) << out;
        EXPECT_TRUE(first.ends_with(std::string(" ") + drill::Version)) << out;
    }
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back(), '\n');
    for (const char c : out)
        EXPECT_TRUE(c == '\n' || (c >= ' ' && c <= '~')) << "byte " << int(static_cast<unsigned char>(c)) << " in\n" << out;
}

TEST_F(CommandLineTest, HelpAndVersionAnswerAloneAndEndWithZero) {
    const struct {
        std::vector<std::string> args;
        Answer answer;
    } cases[] = {
        {{"--help"}, Answer::Help},
        {{"--version"}, Answer::Version},
        {{"--help", "--version"}, Answer::Help},  // the first of them
        {{"--version", "--help"}, Answer::Version},
        {{"--lines", "TALO.DTA", "-x", "--help"}, Answer::Help},  // after arguments that are ignored
        {{"-", "--version", "--"}, Answer::Version},
    };
    for (const Program& program : Programs) {
        for (const auto& c : cases) {
            SCOPED_TRACE(program.name + " " + ::testing::PrintToString(c.args));
            const Ran ran = run(options(program, c.args));
            EXPECT_EQ(ran.exitCode, 0);
            EXPECT_EQ(ran.err, "");
            expectAnswer(ran.out, program.name, c.answer);
            // No printer opened, no pitch or unsaved pairs kept.
            EXPECT_EQ(ran.filesMade, std::vector<std::string>{});
        }
    }
}

// On a terminal too the answer is the text alone: no screen is set up, no
// control sent, the terminal's modes left as they were.
TEST_F(CommandLineTest, HelpOnATerminalSendsNoControls) {
    for (const Program& program : Programs) {
        SCOPED_TRACE(program.name);
        testing_support::PtyOptions o;
        o.program = program.path;
        o.args = {"--help"};
        o.workingDirectory = dir.string();
        o.setEnv = {{"LPT1", (dir / "lpt1.prn").string()}, {"XDG_STATE_HOME", (dir / "state").string()}};
        testing_support::PtySession t(o);
        ASSERT_TRUE(t.waitForExit(std::chrono::seconds(10))) << t.output();
        EXPECT_EQ(t.exitCode(), 0);
        std::string out = t.output();
        for (std::size_t at; (at = out.find("\r\n")) != std::string::npos;) out.erase(at, 1);
        expectAnswer(out, program.name, Answer::Help);
        const tcflag_t modes = t.terminalModes().c_lflag;
        EXPECT_EQ(modes & (ICANON | ECHO), tcflag_t{ICANON | ECHO});
        EXPECT_FALSE(fs::exists(dir / "lpt1.prn"));
    }
}

TEST_F(CommandLineTest, AnswerThatCannotBeWrittenEndsWithOne) {
    const struct {
        const char* label;
        Stream out;
        const char* why;
    } cases[] = {
        {"standard output closed", Stream::closed(), "Bad file descriptor"},
        {"a full device", Stream::toFile("/dev/full"), "No space left on device"},
    };
    for (const Program& program : Programs) {
        for (const auto& c : cases) {
            SCOPED_TRACE(program.name + ", " + c.label);
            ProcessOptions o = options(program, {"--version"});
            o.out = c.out;
            const Ran ran = run(o);
            EXPECT_EQ(ran.exitCode, 1);
            EXPECT_EQ(ran.err, program.name + ": write error: " + c.why + "\n");
            EXPECT_EQ(ran.filesMade, std::vector<std::string>{});
        }
    }
}

// Anything else, options after "--" and look-alikes included, changes nothing:
// the run is the one without arguments, printer and all.
TEST_F(CommandLineTest, OtherArgumentsAreIgnored) {
    const std::vector<std::vector<std::string>> argumentLists = {
        {"--", "--help"}, {"-h"}, {"-V"}, {"--help=yes"}, {"--hel"}, {"--VERSION"}, {"help", "version"},
    };
    for (const Program& program : Programs) {
        ProcessOptions plain = options(program, {});
        plain.in = Stream::null();
        const Ran without = run(plain);
        for (const auto& args : argumentLists) {
            SCOPED_TRACE(program.name + " " + ::testing::PrintToString(args));
            ProcessOptions o = options(program, args);
            o.in = Stream::null();
            const Ran ran = run(o);
            EXPECT_EQ(ran.exitCode, without.exitCode);
            EXPECT_EQ(ran.out, without.out);
            EXPECT_EQ(ran.filesMade, without.filesMade);
            EXPECT_EQ(ran.printed, without.printed);
        }
    }
}

}  // namespace
