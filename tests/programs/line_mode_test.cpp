// mnemovar in line mode, played from a script on a pipe with its output to a
// pipe: each transcript is held to a reviewed one in transcripts/.
#include <algorithm>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "drill/version.h"
#include "support/child_process.h"
#include "support/file_helpers.h"
#include "support/files.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

struct Played {
    std::string out, err;
    int status = -1;
};

// The program with the keys on a pipe and its output into another.
Played playScript(std::string_view keys, const fs::path& dir, const EnvChanges& env = {}) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe2");
    // The scripts are short: the pipe holds them whole.
    const bool written = write(ends[1], keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
    close(ends[1]);
    ProcessOptions o;
    o.argv = {MNEMOVAR_BINARY_DIR "/drill/mnemovar"};
    // A terminal that can place the cursor: the pipe alone asks for lines.
    o.env = {{"PATH", "/usr/bin:/bin"}, {"TERM", "xterm-256color"}, {"LANG", "C.UTF-8"},
             {"LC_ALL", std::nullopt}, {"LC_CTYPE", std::nullopt}};
    o.env.insert(o.env.end(), env.begin(), env.end());
    o.workingDirectory = dir.string();
    o.in = Stream::descriptor(ends[0]);
    o.out = Stream::pipe();
    o.err = Stream::pipe();
    Played run;
    {
        ChildProcess child(o);
        close(ends[0]);
        EXPECT_TRUE(written);
        EXPECT_TRUE(child.wait(std::chrono::seconds(60)));
        run = {child.stdoutText(), child.stderrText(), child.exitCode()};
    }
    return run;
}

void replaceAll(std::string& text, std::string_view mark, std::string_view with) {
    for (std::size_t at = 0; (at = text.find(mark, at)) != std::string::npos; at += with.size())
        text.replace(at, mark.size(), with);
}

// The reviewed transcript: as the program writes it, with @VERSION@ for the
// version it shows and @BEL@ for each beep. A prompt keeps its blank at the
// end of the line when the answer typed after it is empty.
std::string expectedTranscript(const std::string& name) {
    std::string text = readFile(fs::path(MNEMOVAR_SOURCE_DIR "/tests/programs/transcripts") / (name + ".txt"));
    replaceAll(text, "@VERSION@", drill::Version);
    replaceAll(text, "@BEL@", "\a");
    return text;
}

struct Scenario {
    const char* name;
    std::string keys;
    std::function<void(const fs::path&)> prepare = {};
    EnvChanges env = {};
    std::function<void(const fs::path&)> check = {};
    bool keepsUnsaved = false;  // ends with typed pairs no save has written
};

void writeQuestions(const fs::path& file, const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    writeFile(file, text);
}

std::vector<Scenario> scenarios() {
    return {
        // The benchmark's fixed session: the title, a rejected choice, both
        // documentation pages, a pair typed in, a drill with a miss and a hit;
        // then choice 7.
        {"benchmark_session",
         " 9\r6\r  1\r Who painted the Mona Lisa?\rLeonardo\r0\rpicasso\r leonardo\r 7\r", {}, {}, {}, true},
        // A load that fails and one that lists the question files and loads
        // the default; a drill left with E.
        {"load_with_listing", " 2\rNOSUCH\r 2\r\r1492\r John Adams\r George Washington\r E\r7\r",
         [](const fs::path& dir) {
             fs::copy_file(MNEMOVAR_SOURCE_DIR "/data/TALO.DTA", dir / "TALO.DTA");
             writeQuestions(dir / "HISTORY.DTA", {"Who built the pyramids?", "Egyptians"});
             writeQuestions(dir / "SPELLING.DTA", {"A large grey animal", "elephant"});
             writeFile(dir / "notes.txt", "not a question file\n");
         }},
        // Three misses and the answer shown; the same question again, right.
        {"three_misses", " 1\r Capital of France?\rParis\r0\rlondon\r rome\r berlin\r 3\rparis\r 7\r", {}, {}, {},
         true},
        // Two pairs typed in, saved, printed; Q and Y quit.
        {"save_and_print", " 1\r Capital of France?\rParis\rLargest planet?\rJupiter\r0\rE\r4\rQUIZ\r5\rY\rQ\rY", {},
         {{"LPT1", "printout.txt"}},
         [](const fs::path& dir) {
             EXPECT_EQ(readFile(dir / "QUIZ.DTA"), "Capital of France?\r\nParis\r\nLargest planet?\r\nJupiter\r\n");
             EXPECT_EQ(readFile(dir / "printout.txt"),
                       "THIS IS QUESTION AND ANSWER # 1 \r\nCapital of France?\r\nParis\r\n\r\n\r\n"
                       "THIS IS QUESTION AND ANSWER # 2 \r\nLargest planet?\r\nJupiter\r\n\r\n\r\n");
         }},
    };
}

}  // namespace

TEST(LineMode, ScriptedSessionsReadAsTheirReviewedTranscripts) {
    for (const Scenario& s : scenarios()) {
        SCOPED_TRACE(s.name);
        TempDir dir;
        if (s.prepare) s.prepare(dir.path());
        EnvChanges env = s.env;
        const fs::path state = dir.path() / "state";
        env.emplace_back("XDG_STATE_HOME", state.string());
        const Played run = playScript(s.keys, dir.path(), env);
        EXPECT_EQ(run.status, 0);
        // Standard error says only where typed pairs that were not saved are kept.
        if (s.keepsUnsaved) {
            const std::string said = "mnemovar: the pairs typed and not saved are kept in " +
                                     (state / "mnemovar/unsaved-").string();
            EXPECT_EQ(run.err.rfind(said, 0), 0u) << run.err;
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        } else {
            EXPECT_EQ(run.err, "");
        }
        const std::string expected = expectedTranscript(s.name);
        EXPECT_FALSE(expected.empty()) << "no reviewed transcript";
        EXPECT_EQ(run.out, expected);
        if (run.out != expected) {
            // Kept for a look at the difference.
            const fs::path kept = fs::path(MNEMOVAR_BINARY_DIR "/tests/transcripts") / (std::string(s.name) + ".txt");
            fs::create_directories(kept.parent_path());
            writeFile(kept, run.out);
            ADD_FAILURE() << "this run's transcript: " << kept;
        }
        for (char c : run.out) {
            const auto b = static_cast<unsigned char>(c);
            EXPECT_TRUE(b >= 0x20 || b == '\r' || b == '\n' || b == '\a') << "control byte " << int(b);
        }
        if (s.check) s.check(dir.path());
    }
}
