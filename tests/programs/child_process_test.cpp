// The launcher the program tests start their children with, driven by small shell children.
#include "support/child_process.h"

#include <gtest/gtest.h>

#include "support/ci.h"
#include "support/files.h"
#include "support/process_checks.h"
#include "support/scoped_env.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::ProcessOptions;
using testing_support::Stream;

// The last "sh" becomes $0 of the script, so args start at $1.
ProcessOptions sh(const std::string& script, std::vector<std::string> args = {}) {
    ProcessOptions o;
    o.argv = {"/bin/sh", "-c", script, "sh"};
    o.argv.insert(o.argv.end(), args.begin(), args.end());
    return o;
}

class ChildProcessTest : public ::testing::Test {
protected:
    // Must stay above dir, which is initialised from it.
    testing_support::TempDir temp;
    const fs::path dir = temp.path();
};

TEST_F(ChildProcessTest, StandardStreamsGoWhereAsked) {
    const fs::path out = dir / "out.txt";
    const fs::path mine = dir / "mine.txt";
    // Close-on-exec, so the child can hold this file as its stdout only because the launcher put
    // it there.
    const int mineFd = ::open(mine.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(mineFd, 0);
    struct Case {
        std::string label;
        Stream in, out, err;
        std::vector<std::string> targets;  // of 0, 1 and 2; "@" stands for the folder
        std::string outText, errText, outFile;
    };
    const std::vector<Case> cases = {
        {"to a file, stderr with it", Stream::null(), Stream::toFile(out), Stream::likeStdout(),
         {"/dev/null", "@/out.txt", "@/out.txt"}, "", "", "to-out\nto-err\n"},
        {"pipes", Stream::null(), Stream::pipe(), Stream::pipe(), {"/dev/null", "pipe:", "pipe:"}, "to-out\n",
         "to-err\n", ""},
        {"closed and null", Stream::closed(), Stream::null(), Stream::closed(), {"closed", "/dev/null", "closed"},
         "", "", ""},
        {"the test's own descriptor", Stream::toFile(mine), Stream::descriptor(mineFd), Stream::pipe(),
         {"@/mine.txt", "@/mine.txt", "pipe:"}, "", "to-err\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The longer old text would show behind the new lines if the launcher did not empty the
        // file on opening it.
        testing_support::writeFile(out, "earlier contents, longer than the new\n");
        // With exec the sleep takes over the shell's process, so child.pid() still names the
        // process whose descriptors are examined.
        ProcessOptions o = sh("echo to-out; echo to-err >&2; exec sleep 5");
        o.in = c.in;
        o.out = c.out;
        o.err = c.err;
        ChildProcess child(o);
        // Once the process is sleep, both echoes have run, so ending it below loses no output.
        ASSERT_TRUE(testing_support::becameProgram(child.pid(), "sleep"));
        for (int fd = 0; fd < 3; ++fd) {
            std::string expected = c.targets[static_cast<std::size_t>(fd)];
            if (expected[0] == '@') expected = dir.string() + expected.substr(1);
            EXPECT_EQ(testing_support::descriptorTarget(child.pid(), fd), expected) << "descriptor " << fd;
        }
        child.end();
        child.readPipes();
        EXPECT_EQ(child.termSignal(), SIGKILL);
        EXPECT_EQ(child.stdoutText(), c.outText);
        EXPECT_EQ(child.stderrText(), c.errText);
        if (c.out.kind == Stream::Kind::File) {
            EXPECT_EQ(testing_support::readFile(out), c.outFile);
        }
    }
    ::close(mineFd);
}

TEST_F(ChildProcessTest, EnvironmentChangesApplyInOrderToTheTestsOwn) {
    testing_support::ScopedEnv kept("CHILDTEST_KEPT", "kept");
    testing_support::ScopedEnv gone("CHILDTEST_GONE", "here");
    // ${NAME-unset} gives "unset" only for a variable that does not exist; one set to empty text
    // would print as empty and fail the comparison.
    ProcessOptions o = sh("printf '%s|%s|%s|%s|%s' \"${CHILDTEST_KEPT-unset}\" \"${CHILDTEST_GONE-unset}\" "
                          "\"${CHILDTEST_NEW-unset}\" \"${CHILDTEST_BACK-unset}\" \"${CHILDTEST_LAST-unset}\"");
    o.out = Stream::pipe();
    // The names given twice prove the order: CHILDTEST_BACK is removed and then set, so it ends as
    // "back", while CHILDTEST_LAST is set and then removed, so it ends unset.
    o.env = {{"CHILDTEST_GONE", std::nullopt},
             {"CHILDTEST_NEW", "new"},
             {"CHILDTEST_BACK", std::nullopt},
             {"CHILDTEST_BACK", "back"},
             {"CHILDTEST_LAST", "first"},
             {"CHILDTEST_LAST", std::nullopt}};
    ChildProcess child(o);
    ASSERT_TRUE(child.wait(5s));
    EXPECT_EQ(child.stdoutText(), "kept|unset|new|back|unset");
    // The test's own environment is left as it was.
    EXPECT_STREQ(std::getenv("CHILDTEST_GONE"), "here");
    EXPECT_EQ(std::getenv("CHILDTEST_NEW"), nullptr);
}

// Failures come out in two ways. A missing folder or program is found in the child, which exits
// with 127 and names the failed step on stderr; an empty argv or an output file that cannot be
// opened throws from the constructor.
TEST_F(ChildProcessTest, WorkingFolderAndFailuresToStart) {
    struct Case {
        std::string label;
        std::vector<std::string> argv;
        std::string folder;
        int code;
        std::string out, errHas;
    };
    const std::vector<Case> cases = {
        {"folder", {"/bin/sh", "-c", "pwd"}, dir.string(), 0, dir.string() + "\n", ""},
        {"bare name found in PATH", {"sh", "-c", "echo found"}, "", 0, "found\n", ""},
        {"missing folder", {"/bin/sh", "-c", "echo never"}, (dir / "missing").string(), 127, "",
         "chdir " + (dir / "missing").string() + ": ENOENT"},
        {"missing program", {(dir / "no-such-program").string()}, "", 127, "",
         "exec " + (dir / "no-such-program").string() + ": ENOENT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ProcessOptions o;
        o.argv = c.argv;
        o.workingDirectory = c.folder;
        o.out = Stream::pipe();
        o.err = Stream::pipe();
        ChildProcess child(o);
        ASSERT_TRUE(child.wait(5s));
        EXPECT_EQ(child.exitCode(), c.code);
        EXPECT_EQ(child.stdoutText(), c.out);
        // An empty errHas is found in any text, so the rows that start properly make no demand on
        // stderr.
        EXPECT_NE(child.stderrText().find(c.errHas), std::string::npos) << child.stderrText();
    }
    EXPECT_THROW(ChildProcess{ProcessOptions{}}, std::invalid_argument);
    ProcessOptions unopenable = sh("true");
    unopenable.out = Stream::toFile(dir / "missing/out.txt");
    EXPECT_THROW(ChildProcess{unopenable}, std::system_error);
}

TEST_F(ChildProcessTest, WaitTimesOutThenTellsTheExitOrTheSignal) {
    // As under a shell's background job: the child must not inherit this.
    testing_support::IgnoredSignal ignored(SIGINT);
    struct Case {
        std::string label;
        std::string script;
        int signalToSend;  // 0: none; sent after a wait that must time out
        int code, sig;
    };
    const std::vector<Case> cases = {
        {"exit 0", "exit 0", 0, 0, 0},
        {"exit 3", "exit 3", 0, 3, 0},
        {"killed itself", "kill -TERM $$", 0, -1, SIGTERM},
        {"interrupted", "exec sleep 5", SIGINT, -1, SIGINT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ChildProcess child(sh(c.script));
        if (c.signalToSend != 0) {
            const auto start = std::chrono::steady_clock::now();
            EXPECT_FALSE(child.wait(100ms));
            EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms);
            EXPECT_FALSE(child.exited());
            // -1 stands both for a child still running and for one ended by a signal; termSignal()
            // tells them apart, being 0 until a signal has ended it.
            EXPECT_EQ(child.exitCode(), -1);
            EXPECT_EQ(child.termSignal(), 0);
            // An ignored signal stays ignored across exec, so the launcher has to restore SIGINT
            // in the child; otherwise sleep would run its five seconds and exit with 0.
            child.signal(c.signalToSend);
        }
        ASSERT_TRUE(child.wait(5s));
        EXPECT_EQ(child.exitCode(), c.code);
        EXPECT_EQ(child.termSignal(), c.sig);
    }
}

TEST_F(ChildProcessTest, ChildLeadsItsOwnGroupWhichEndsWithIt) {
    // The end of the child, and the end of the object, end what it left running.
    for (bool waitForIt : {true, false}) {
        SCOPED_TRACE(waitForIt ? "reaped" : "destroyed");
        // In the first script the shell exits at once and leaves its sleep behind, still holding
        // the stdout pipe. In the second the shell waits, and both it and the sleep ignore TERM,
        // HUP and INT, so ending them takes a signal that cannot be ignored.
        ProcessOptions o = sh(waitForIt ? "sleep 30 & echo $!" : "trap '' TERM HUP INT; sleep 30 & echo $!; wait");
        o.out = Stream::pipe();
        pid_t background = 0;
        {
            ChildProcess child(o);
            // The child leads a new process group but stays in the test's session.
            EXPECT_EQ(::getpgid(child.pid()), child.pid());
            EXPECT_EQ(::getsid(child.pid()), ::getsid(0));
            // At least one character must be there before back() is called below. The loop then
            // reads on to the newline, since the number could arrive in pieces and a part of it
            // would name another process.
            ASSERT_NE(child.readStdout(1, 5s), "");
            while (child.stdoutText().back() != '\n') child.readStdout(child.stdoutText().size() + 1, 5s);
            background = std::stoi(child.stdoutText());
            if (waitForIt) {
                ASSERT_TRUE(child.wait(5s));
                EXPECT_EQ(child.exitCode(), 0);
            }
        }
        // Looked at after the block, when the child object is gone in both cases. Three seconds is
        // well short of the sleep's thirty, so it cannot pass by ending on its own.
        EXPECT_TRUE(testing_support::processEnded(background, 3s));
    }
}

TEST_F(ChildProcessTest, ChildHasOnlyItsStandardStreamsOpen) {
    const int leaked = ::open("/dev/null", O_RDONLY);  // without close-on-exec
    // A number below 3 would be one of the standard streams and prove nothing about leaks.
    ASSERT_GE(leaked, 3);
    ProcessOptions o;
    o.argv = {"sleep", "5"};
    o.out = Stream::pipe();
    o.err = Stream::pipe();
    ChildProcess child(o);
    ::close(leaked);
    // Descriptors marked close-on-exec stay open until the program has been started, so the list
    // is only meaningful after that.
    ASSERT_TRUE(testing_support::becameProgram(child.pid(), "sleep"));
    EXPECT_EQ(testing_support::openDescriptors(child.pid()), (std::vector<int>{0, 1, 2}));
}

TEST_F(ChildProcessTest, FileSizeLimitFailsTheWriteWithoutASignal) {
    const fs::path file = dir / "big";
    // The shell ignores XFSZ and head inherits that, so going over the limit makes head's write
    // fail instead of killing it, and the shell lives to print the status.
    ProcessOptions o = sh("trap '' XFSZ; head -c 100 /dev/zero > \"$1\"; echo status $?", {file.string()});
    o.out = Stream::pipe();
    o.err = Stream::pipe();  // head's complaint
    o.fileSizeLimit = 10;
    ChildProcess child(o);
    ASSERT_TRUE(child.wait(5s));
    EXPECT_EQ(child.termSignal(), 0);
    EXPECT_EQ(child.stdoutText(), "status 1\n");
    // The write that crosses the limit still stores what fits, so 10 of the 100 bytes remain.
    EXPECT_EQ(fs::file_size(file), 10u);
}

TEST_F(ChildProcessTest, ReadingStdoutStopsAtTheCountAsked) {
    ProcessOptions o = sh("printf abcdef; sleep 5");
    o.out = Stream::pipe();
    ChildProcess child(o);
    EXPECT_EQ(child.readStdout(3, 5s), "abc");
    // The count is of all output since the start, not of new characters: asking for 6 after 3
    // returns the first three again with the rest.
    EXPECT_EQ(child.readStdout(6, 5s), "abcdef");
    const auto start = std::chrono::steady_clock::now();
    // Only six characters ever come and the pipe stays open during the sleep, so the call uses its
    // full 200 ms and returns what it has.
    EXPECT_EQ(child.readStdout(7, 200ms), "abcdef");
    EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);
}

TEST_F(ChildProcessTest, RunsAsAnotherUserWithoutTheTestsGroups) {
    if (::geteuid() != 0) SKIP_UNLESS_CI("running as another user needs root");
    ProcessOptions o = sh("id -u; id -g; id -G");
    o.out = Stream::pipe();
    o.user = 65534;
    ChildProcess child(o);
    ASSERT_TRUE(child.wait(5s));
    // id -G lists every group of the process, so a single number there shows that the test's
    // supplementary groups are gone. Only the user was given, and the group takes the same number.
    EXPECT_EQ(child.stdoutText(), "65534\n65534\n65534\n");
}

}  // namespace
