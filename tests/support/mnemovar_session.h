#pragma once
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "support/pty_session.h"

namespace testing_support {

// A fresh temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir() {
        char tmpl[] = "/tmp/mnemovar-test-XXXXXX";
        path_ = mkdtemp(tmpl);
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void writeFile(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

// Palette index a terminal shows for a DOS colour (red and blue bits swapped).
inline int paletteOf(int dos) { return (dos & 8) | ((dos & 1) << 2) | (dos & 2) | ((dos & 4) >> 2); }

inline const std::string& mnemovarPath() {
    static const std::string path = MNEMOVAR_BINARY_DIR "/drill/mnemovar";
    return path;
}

// A launcher stand-in that records the terminal modes it found and that it ran.
inline void writeMenuhostStub(const std::filesystem::path& dir, const std::filesystem::path& mark) {
    writeFile(dir / "MENUHOST", "#!/bin/sh\nstty -a > '" + mark.string() + "'\necho ran >> '" +
                                    mark.string() + "'\nprintf 'MENUHOST here'\n");
    std::filesystem::permissions(dir / "MENUHOST", std::filesystem::perms::owner_all);
}

// mnemovar in a pseudo-terminal, in a folder of its own.
struct MnemovarSession {
    explicit MnemovarSession(const std::string& path = "/usr/bin:/bin", bool captureStderr = false,
                             PtyOptions options = {}) {
        options.program = options.program.empty() ? mnemovarPath() : options.program;
        if (options.workingDirectory.empty()) options.workingDirectory = dir.path();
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
                title = pty->screenText().find("Press space bar to continue") != std::string::npos;
                return title || menuShown();
            }))
            return false;
        if (title) pty->send("x");
        return pty->waitFor([&] { return menuShown(); });
    }
    void line(const std::string& text) { pty->send(text + "\r"); }
    PtySession& t() { return *pty; }

    TempDir dir;
    std::unique_ptr<PtySession> pty;
};

}  // namespace testing_support
