/*
 * Checks how a program name turns into candidate paths, and how ChildProgram starts, watches, ends
 * and reaps a process. Its tests start real programs, either scripts in a temporary folder or
 * standard commands, and judge them by their wait status or by what they wrote to files. Such a
 * file is read once the child has been waited for, so that it is complete. The tests change state
 * the whole process shares: environment variables, the current folder and ignored signals.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "os/descriptor.h"
#include "os/process.h"
#include "os/ways_out.h"
#include "support/files.h"
#include "support/process_probe.h"
#include "support/scoped_env.h"

namespace {

namespace fs = std::filesystem;
using Paths = std::vector<std::string>;
using testing_support::readFile;

TEST(ProgramCandidates, EmptyElementsAreSkippedNeverTheCurrentFolder) {
    struct Case {
        const char* program;
        std::optional<std::string> path;
        Paths expected;
    } cases[] = {
        {"MENUHOST", "/a:/b/", {"/a/MENUHOST", "/b/MENUHOST"}},
        {"MENUHOST", "", {}},
        {"MENUHOST", ":", {}},
        {"MENUHOST", "::/a::", {"/a/MENUHOST"}},
        {"MENUHOST", ":/a", {"/a/MENUHOST"}},
        {"MENUHOST", "/a:", {"/a/MENUHOST"}},
        {"MENUHOST", "rel", {"rel/MENUHOST"}},
        {"./MENUHOST", "/a", {"./MENUHOST"}},  // a slash: taken as it stands
        {"", "/a", {}},
    };
    for (const Case& c : cases) {
        // An empty PATH and an unset one are different input: empty gives no candidates, unset
        // falls back to the default tested below.
        EXPECT_EQ(plat::programCandidates(c.program, c.path), c.expected)
            << c.program << " PATH=" << c.path.value_or("(unset)");
    }
}

TEST(ProgramCandidates, NoPathAtAllUsesTheSystemDefault) {
    const Paths got = plat::programCandidates("sh", std::nullopt);
    ASSERT_FALSE(got.empty());
    for (const std::string& p : got) EXPECT_EQ(p.front(), '/') << p;
}

// A started program is looked for as the hand-off looks for one, and a file
// without an interpreter line runs as the shell would run it.
TEST(ChildProgram, IsLookedForAsTheHandOffLooksForOne) {
    struct Case {
        std::string label, program;
        bool runs, found;
        int error;  // when found and not run
    };
    testing_support::TempDir temp;
    const fs::path here = temp.path() / "here", bin = temp.path() / "bin", ran = temp.path() / "ran";
    fs::create_directories(here);
    fs::create_directories(bin);
    // Each run notes $0 and its arguments, so the file shows both that the program ran and what it
    // was passed. The path of the file goes unquoted into the shell text and must hold no blanks.
    const std::string marks = "echo \"$0 $*\" > " + ran.string() + "\n";
    testing_support::writeScript(here / "in-here", marks);
    testing_support::writeScript(bin / "on-path", marks);
    // Without an interpreter line execve gives ENOEXEC even for an executable file, so running
    // this one takes a shell. The mode is set here because the case is about the missing line, not
    // about permission.
    testing_support::writeFile(bin / "no-interpreter-line", marks);
    fs::permissions(bin / "no-interpreter-line", fs::perms::owner_all);
    testing_support::writeFile(bin / "not-executable", marks);
    const std::vector<Case> cases = {
        {"on the path", "on-path", true, true, 0},
        {"in the current folder, an empty element of the path", "in-here", false, false, ENOENT},
        {"with a slash, as it stands", "./in-here", true, true, 0},
        {"no interpreter line", "no-interpreter-line", true, true, 0},
        {"not executable", "not-executable", false, true, EACCES},
    };
    const testing_support::CurrentDir cwd(here);
    // The empty elements at both ends are what a shell would take for the current folder. in-here
    // lies in that folder, so it would run if such an element were searched instead of skipped.
    const testing_support::ScopedEnv path("PATH", ":" + bin.string() + ":");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // What an earlier case wrote must not pass for the output of this one.
        fs::remove(ran);
        auto child = plat::ChildProgram::start({c.program, "one", "two"}, {});
        ASSERT_EQ(child.running(), c.runs);
        if (!c.runs) {
            EXPECT_EQ(child.failure().found, c.found);
            EXPECT_EQ(child.failure().error, c.error);
            continue;
        }
        const int status = child.wait();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_NE(readFile(ran).find(" one two\n"), std::string::npos) << readFile(ran);
    }
}


// Its standard streams are the descriptors given, /dev/null for the others;
// it starts with no signal blocked (start holds them in this process) and
// with those a program must find at their defaults not ignored.
TEST(ChildProgram, GetsItsStreamsAndSignalsAtTheirDefaults) {
    testing_support::TempDir temp;
    const auto output = [&](const std::string& name) {
        return plat::Descriptor(::open((temp.path() / name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    };
    // cat copies standard input to standard error until end of file, then the shell adds where its
    // own descriptor 1 leads. /proc/$$ names the shell; /proc/self would be readlink, whose output
    // is the pipe of the substitution.
    const fs::path script = testing_support::writeScript(temp.path() / "streams.sh",
                                                         "cat >&2\n"
                                                         "where=$(readlink /proc/$$/fd/1)\n"
                                                         "echo \" $where\" >&2\n");
    int ends[2];
    // Close-on-exec keeps the write end out of the child: holding it, cat would wait for an end of
    // file that never comes.
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    plat::Descriptor readEnd(ends[0]), writeEnd(ends[1]);
    {
        const plat::Descriptor err = output("streams");
        plat::ChildProgram child = plat::ChildProgram::start({script.string()}, {readEnd.get(), -1, err.get()});
        ASSERT_TRUE(child.running());
        readEnd.reset();
        ASSERT_EQ(::write(writeEnd.get(), "job", 3), 3);
        // Must come before wait: closing the last write end gives cat its end of file.
        writeEnd.reset();
        const int status = child.wait();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_FALSE(child.running());
    }
    EXPECT_EQ(readFile(temp.path() / "streams"), "job /dev/null\n");

    plat::waysOut::writeFailuresAreErrors();  // SIGPIPE and SIGXFSZ ignored here
    {
        const plat::Descriptor out = output("signals");
        plat::ChildProgram::start({"grep", "^Sig\\(Blk\\|Ign\\)", "/proc/self/status"}, {-1, out.get(), -1});
    }  // waited for as it goes
    const std::string said = readFile(temp.path() / "signals");
    // Reads a line made of the name, a colon, a tab and hexadecimal digits. A missing line gives
    // all bits set, so the checks below fail rather than pass on no output.
    const auto mask = [&](const std::string& name) {
        const auto at = said.find(name + ":\t");
        return at == std::string::npos ? ~0ull : std::stoull(said.substr(at + name.size() + 2), nullptr, 16);
    };
    EXPECT_EQ(mask("SigBlk"), 0u) << said;
    // Signal n is bit n - 1 of the mask: SIGPIPE, 13 on Linux, is bit 12 or 0x1000. Other bits are
    // left out, as ignored signals survive exec and the test process may have inherited some.
    EXPECT_EQ(mask("SigIgn") & ((1ull << (SIGPIPE - 1)) | (1ull << (SIGXFSZ - 1))), 0u) << said;
}

// Ending a started program ends its process group, what it started too:
// SIGTERM, and SIGKILL after the grace for what ignores SIGTERM. Both
// ChildProgram::end and the way-out hook do so.
TEST(ChildProgram, EndingItEndsItsGroupEvenWhatIgnoresSigterm) {
    testing_support::TempDir temp;
    const fs::path pidFile = temp.path() / "started.pid";
    // An ignored signal stays ignored across exec, so the sleep ignores SIGTERM as the shell does.
    // The pid is written after the trap is set, so once it can be read SIGTERM no longer ends
    // either of them.
    const fs::path script = testing_support::writeScript(
        temp.path() / "ignores-term.sh", "trap '' TERM\nsleep 60 &\necho $! > " + pidFile.string() + "\nwait\n");
    for (const bool byHook : {false, true}) {
        SCOPED_TRACE(byHook ? "the way-out hook" : "end()");
        fs::remove(pidFile);
        auto child = plat::ChildProgram::start({script.string()}, {});
        ASSERT_TRUE(child.running());
        const pid_t started = testing_support::notedPid(pidFile);
        // kill takes 0 and negative numbers as process groups, so the pid must be positive before
        // it is used below.
        ASSERT_GT(started, 0);
        EXPECT_FALSE(child.ended());
        int status = -1;
        if (byHook) {
            plat::endChildPrograms();
            if (!testing_support::processEnded(started, std::chrono::seconds(2))) {
                ADD_FAILURE() << "what it started still runs";
                ::kill(started, SIGKILL);
            }
            EXPECT_TRUE(testing_support::eventually([&] { return child.ended(); }, std::chrono::seconds(2)));
            if (!child.ended()) ::kill(-getpgid(started), SIGKILL);
            status = child.wait();
        } else {
            const auto start = std::chrono::steady_clock::now();
            status = child.end();
            EXPECT_LT(std::chrono::steady_clock::now() - start, plat::ChildProgram::EndGrace + std::chrono::seconds(2));
        }
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        EXPECT_TRUE(testing_support::processEnded(started, std::chrono::seconds(2)));
    }
}

// Tells exited from reaped: running() stays true until wait has taken the status, even once
// ended() is true, and ended() is false again after that.
TEST(ChildProgram, EndedIsToldWithoutReaping) {
    auto child = plat::ChildProgram::start({"true"}, {});
    ASSERT_TRUE(child.running());
    EXPECT_TRUE(testing_support::eventually([&] { return child.ended(); }, std::chrono::seconds(5)));
    EXPECT_TRUE(child.running());  // not reaped yet
    const int status = child.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_FALSE(child.ended());
}

// Settings replace what the environment holds under their names, for that program alone.
TEST(ChildProgram, SettingsReplaceTheEnvironmentsOwn) {
    testing_support::TempDir temp;
    // Two variables, one named in the settings and one not, show that the first is replaced and
    // the second passes through.
    const testing_support::ScopedEnv all("LC_ALL", "de_DE.UTF-8"), lang("LANG", "fr_FR.UTF-8");
    const plat::Descriptor out(::open((temp.path() / "env").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    auto child = plat::ChildProgram::start({"sh", "-c", "env | grep -E '^(LC_ALL|LANG)=' | sort"}, {-1, out.get(), -1},
                                           {"LC_ALL=C"});
    ASSERT_TRUE(child.running());
    child.wait();
    EXPECT_EQ(readFile(temp.path() / "env"), "LANG=fr_FR.UTF-8\nLC_ALL=C\n");
    EXPECT_STREQ(std::getenv("LC_ALL"), "de_DE.UTF-8");
}

}  // namespace
