// mnemovar in a pseudo-terminal, and what its terminal tests share.
#pragma once
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/dos_colours.h"
#include "support/files.h"
#include "support/pty_session.h"

namespace testing_support {

inline const std::string& mnemovarPath() {
    static const std::string path = MNEMOVAR_BINARY_DIR "/drill/mnemovar";
    return path;
}

// A launcher stand-in that records the terminal modes it found and that it ran.
inline void writeMenuhostStub(const std::filesystem::path& dir, const std::filesystem::path& mark) {
    writeScript(dir / "MENUHOST", "stty -a > '" + mark.string() + "'\necho ran >> '" + mark.string() +
                                      "'\nprintf 'MENUHOST here'\n");
}

// Text as a 40-column screen shows it: every cell two terminal columns wide.
inline std::string spaced(std::string_view text) {
    std::string s;
    for (char c : text) {
        s += c;
        s += ' ';
    }
    return s;
}

// mnemovar in a pseudo-terminal, in a folder of its own.
struct MnemovarSession {
    explicit MnemovarSession(const std::string& path = "/usr/bin:/bin", bool captureStderr = false,
                             PtyOptions options = {}) {
        options.program = options.program.empty() ? mnemovarPath() : options.program;
        if (options.workingDirectory.empty()) options.workingDirectory = dir.path();
        // What the program keeps between runs stays in the session's folder too.
        if (std::ranges::none_of(options.setEnv, [](const auto& kv) { return kv.first == "XDG_STATE_HOME"; }))
            options.setEnv.push_back({"XDG_STATE_HOME", (dir.path() / "state").string()});
        options.setEnv.push_back({"PATH", path});
        options.captureStderr = captureStderr;
        pty = std::make_unique<PtySession>(options);
    }

    bool menuShown() {
        return pty->rowText(22).find("WHAT NUMBER DO YOU WISH TO RUN") != std::string::npos &&
               pty->cursorRow() == 22 && pty->cursorCol() == 67;
    }
    // Past the title screen, if there is one, to the menu's prompt.
    bool atMenu() {
        if (!pty->waitForRawMode()) return false;
        bool title = false;
        if (!pty->waitFor([&] {
                title = pty->screenText().find(spaced("Press space bar to continue")) !=
                        std::string::npos;
                return title || menuShown();
            }))
            return false;
        if (title) pty->send("x");
        return pty->waitFor([&] { return menuShown(); });
    }
    void line(const std::string& text) { pty->send(text + "\r"); }
    // At the menu: types the pairs at choice 1, ends the entry with 0 and the
    // drill with E, and is back at the menu.
    // Choice 1: types the pairs and the closing "0"; the drill then asks the first.
    bool enterPairs(const std::vector<std::pair<std::string, std::string>>& pairs) {
        line("1");
        if (!pty->waitForText("< PRESS ANY KEY TO CONTINUE >")) return false;
        pty->send(" ");
        const auto entering = [](std::size_t k) {
            return "THIS IS QUESTION # " + std::to_string(k) + " YOU ARE ENTERING:";
        };
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            if (!pty->waitForText(entering(i + 1))) return false;
            line(pairs[i].first);
            if (!pty->waitForText("NOW ENTER THE ANSWER.....")) return false;
            line(pairs[i].second);
        }
        if (!pty->waitForText(entering(pairs.size() + 1))) return false;
        line("0");
        return pairs.empty() || pty->waitForText("ENTER THE LETTER 'E' TO END");
    }
    // The same, then E leaves the drill for the menu.
    bool typePairs(const std::vector<std::pair<std::string, std::string>>& pairs) {
        if (!enterPairs(pairs)) return false;
        if (!pairs.empty()) line("E");
        return atMenu();
    }
    PtySession& t() { return *pty; }

    TempDir dir;
    std::unique_ptr<PtySession> pty;
};

}  // namespace testing_support
