// Measures what the terminal path costs: bytes for one echoed key, bytes for
// a full screen, and CPU time while waiting for a key.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/cp437.h"
#include "platform/renderer.h"
#include "platform/screen.h"
#include "platform/terminal_console.h"

namespace {

// Two renders share one screen and one renderer. The first brings out the prompt, and clearing the
// buffer drops those bytes, so the size returned is what the single put of '3' adds.
std::size_t echoBytes() {
    plat::TextScreen s;
    plat::Renderer r;
    std::string out;
    s.setColour(11);
    s.locate(22, 5);
    s.write("    WHAT NUMBER DO YOU WISH TO RUN? ");
    r.render(s, out);
    out.clear();
    s.put('3');
    r.render(s, out);
    return out.size();
}

struct FullScreen {
    std::size_t bytes, textBytes, colourRuns;
};

// The pattern is fixed, so the totals can be worked out. Columns 1-26, 27-53 and 54-80 take
// successive colours, and a row never starts in the colour the row above ended with: 3 x 25 = 75
// runs. Code 205 on every 16th column takes three UTF-8 bytes and a letter one: 125 x 3 + 1875 =
// 2250 text bytes.
FullScreen fullScreenBytes() {
    plat::TextScreen s;
    s.setCursorVisible(false);
    const int colours[] = {14, 15, 10};
    FullScreen f{0, 0, 0};
    int last = -1;
    for (int row = 1; row <= 25; ++row) {
        for (int col = 1; col <= 80; ++col) {
            const int colour = colours[(row + col / 27) % 3];
            // The -1 start matches no colour, so the very first cell opens a run too.
            if (colour != last) ++f.colourRuns;
            last = colour;
            s.setColour(colour);
            s.locate(row, col);
            const auto ch = static_cast<std::uint8_t>(col % 16 == 0 ? 205 : 'A' + (row * 7 + col) % 26);
            s.put(ch);
            std::string u;
            plat::appendUtf8(u, plat::cp437ToUnicode(ch));
            f.textBytes += u.size();
        }
    }
    plat::Renderer r;
    std::string out;
    r.render(s, out);
    f.bytes = out.size();
    return f;
}

// RUSAGE_THREAD limits the figure to the calling thread, which keeps the typist thread's work out
// of it.
double threadCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double cpuWhileWaiting(double seconds) {
    int keys[2];
    if (pipe(keys) != 0) return -1;
    int sink = open("/dev/null", O_WRONLY);
    double used;
    {
        // The inner scope destroys the console before the descriptors it was given are closed.
        plat::TerminalConsole console(keys[0], sink);
        std::thread typist([&] {
            std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
            [[maybe_unused]] ssize_t w = write(keys[1], "x", 1);
        });
        // Sampled after the typist has started and again before the join, so neither thread start
        // nor join is charged to the wait.
        const double before = threadCpuSeconds();
        console.waitKey();
        used = threadCpuSeconds() - before;
        typist.join();
        console.restore();
    }
    close(keys[0]);
    close(keys[1]);
    close(sink);
    return used;
}

}  // namespace

int main() {
    const std::size_t echo = echoBytes();
    std::printf("echoed key: %zu bytes (goal: at most 4)\n", echo);

    const FullScreen f = fullScreenBytes();
    // Five bytes are allowed per colour change: 2250 + 75 x 5 = 2625, times 1.3 is 3412.5. The
    // ratio printed below divides the 1.3 out again.
    const double budget = 1.3 * static_cast<double>(f.textBytes + f.colourRuns * 5);
    std::printf("full 80x25 screen in 3 colours: %zu bytes for %zu bytes of UTF-8 text in %zu colour runs "
                "(%.2f x text+SGR; goal: at most 1.30)\n",
                f.bytes, f.textBytes, f.colourRuns,
                static_cast<double>(f.bytes) / (budget / 1.3));

    const double cpu = cpuWhileWaiting(5.0);
    std::printf("CPU time while waiting 5 s for a key: %.3f s (goal: 0)\n", cpu);
    return (echo <= 4 && f.bytes <= budget && cpu < 0.01) ? 0 : 1;
}
