// The whole program on a fuzzed keyboard, started in a sandbox folder that
// holds a question file and a subfolder: whatever is typed, nothing is written
// outside the sandbox's private tree, and no save leaves its temporary file.
// The run ends by a hand-off, a run-time error report or when the keys run
// out; any other exception escapes as a crash.
// Input: one key a byte, '\n' is Enter, 0xFF and a byte an extended key.
// A name goes to the open as typed, so an absolute one would write where it
// says: every '/' or '\' is typed after two dots. The line editor only rubs
// out from the end, and a name line follows at most one key wait (the note
// on a name too long), which takes the first dot at most; so no name starts
// with a separator, and a separator typed alone climbs a folder ("..\").
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

#include "drill/menu.h"
#include "sandbox.h"
#include "support.h"
#include "runtime/errors.h"
#include "runtime/runtime.h"
#include "support/scripted_console.h"

namespace {

constexpr std::size_t MaxKeys = 1024;
constexpr std::uint8_t ExtendedKey = 0xFF;

const char* const Pairs = "Capital of France?\r\nParis\r\nLongest river?\r\nNile\r\n";

fuzz::Sandbox& sandbox() {
    static fuzz::Sandbox box;
    return box;
}

struct InFolder {
    explicit InFolder(const std::filesystem::path& p) : was(std::filesystem::current_path()) {
        std::filesystem::current_path(p);
    }
    ~InFolder() {
        std::error_code ec;
        std::filesystem::current_path(was, ec);
    }
    std::filesystem::path was;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Printouts go to a file in the sandbox, never to the spooler.
    ::setenv("LPT1", (sandbox().folder() / "PRINTER.OUT").c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view in = fuzz::bytes(data, std::min(size, MaxKeys));
    sandbox().reset({{"TALO.DTA", Pairs}, {"S../MYSET.DTA", Pairs}});

    testing_support::ScriptedConsole con;
    for (std::size_t i = 0; i < in.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(in[i]);
        if (b == '\n') con.press(plat::Key::character(plat::Key::Enter));
        else if (b == '/' || b == '\\') {
            for (const std::uint8_t key : {std::uint8_t{'.'}, std::uint8_t{'.'}, b}) con.press(plat::Key::character(key));
        }
        else if (b == ExtendedKey && i + 1 < in.size()) con.press(plat::Key::extended(static_cast<std::uint8_t>(in[++i])));
        else con.press(plat::Key::character(b));
    }
    {
        InFolder here(sandbox().folder());
        rt::Runtime run(con);
        auto store = std::make_unique<drill::PairStore>();
        try {
            con.run([&] { drill::runProgram(run, *store); });
        } catch (const rt::RuntimeError&) {
            // The program reports it and ends.
        }
    }
    if (const std::string written = sandbox().writtenOutside(); !written.empty())
        fuzz::fail("nothing written outside the sandbox's private tree, no temporary left", written);
    return 0;
}
