/*
 * Carries out a program's screen, keyboard and console statements. Width, colour and cursor
 * position are checked here and refused with a RuntimeError before the screen changes; accepted
 * values go on to the console and its text screen. Typed lines are built here key by key, with the
 * screen kept in step, and itemFromLine then cuts the wanted item out of the finished line.
 */
#include "runtime/runtime.h"

#include <cstring>

#include "term/failures.h"
#include "runtime/errors.h"
#include "runtime/files.h"
#include "runtime/names.h"
#include "runtime/text.h"

namespace rt {

namespace {

plat::Key nextKey(plat::Console& console) {
    try {
        return console.waitKey();
    } catch (const plat::KeyboardEnded& e) {
        // A keyboard that has ended can give no more keys, so both waitKey() and inputLine() end
        // in a FatalError here.
        throw FatalError(err::InputPastEnd, std::string("Input past end: ") + e.what());
    }
}

}  // namespace

void Runtime::setWidth(int columns) {
    if (columns != 40 && columns != 80)
        throw RuntimeError(err::IllegalFunctionCall,
                           "Illegal function call: screen width " + std::to_string(columns));
    screen().setWidth(columns);
}

void Runtime::setColour(int foreground) {
    if (foreground < 0 || foreground > 31)
        throw RuntimeError(err::IllegalFunctionCall, "Illegal function call: colour " + std::to_string(foreground));
    // Colours 16 to 31 are accepted but lose their fifth bit: 20 & 15 sets colour 4.
    screen().setColour(foreground & 15);
}

void Runtime::clear() { screen().clear(); }

void Runtime::locate(int row, int col) {
    plat::TextScreen& s = screen();
    // The column limit follows the width in force, so column 41 is refused on a 40-column screen.
    if (row < 1 || row > plat::TextScreen::Rows || col < 1 || col > s.width())
        throw RuntimeError(err::IllegalFunctionCall, "Illegal function call: locate " +
                                                         std::to_string(row) + "," +
                                                         std::to_string(col));
    s.locate(row, col);
}

void Runtime::locate(int row, int col, bool cursorVisible) {
    // Goes first because it throws on a bad position, which then leaves the cursor's visibility as
    // it was.
    locate(row, col);
    screen().setCursorVisible(cursorVisible);
}

void Runtime::print(std::string_view text) { screen().write(text); }

void Runtime::printLine(std::string_view text) {
    screen().write(text);
    screen().lineEnd();
}

void Runtime::printNumber(float value) { screen().write(numberStyle(value)); }

void Runtime::beep() { console_.beep(); }

void Runtime::present() { console_.present(); }

void Runtime::pause(std::chrono::milliseconds length) { console_.pause(length); }

plat::Key Runtime::waitKey() { return nextKey(console_); }

plat::Console::DeviceWait Runtime::awaitDevice(int fd, short events, std::chrono::steady_clock::time_point until) {
    return console_.awaitDevice(fd, events, until);
}

std::string Runtime::inputLine() {
    plat::TextScreen& s = screen();
    const bool wasVisible = s.cursorVisible();
    s.setCursorVisible(true);
    console_.lineFollows();
    std::string line;
    for (;;) {
        plat::Key k = nextKey(console_);
        if (!k.isChar()) continue;  // arrows and function keys do nothing here
        if (k.code == plat::Key::Enter) break;
        if (k.code == plat::Key::Backspace) {
            if (!line.empty()) {
                line.pop_back();
                s.unput();
            }
        } else if (k.code == plat::Key::Escape) {
            // Takes back the whole line, one unput() for each character put, so the prompt before
            // it stays.
            for (; !line.empty(); line.pop_back()) s.unput();
        } else if (k.code < 32) {
            // other control keys are not text
        } else if (line.size() >= MaxLine) {
            // A full line drops the key with a beep; Enter, Backspace and Escape are tested
            // earlier and still work.
            console_.beep();
        } else {
            line.push_back(static_cast<char>(k.code));
            s.put(k.code);
        }
    }
    s.lineEnd();
    s.setCursorVisible(wasVisible);
    return line;
}

std::string Runtime::inputItem(std::string_view prompt) {
    print(prompt);
    print("? ");
    return itemFromLine(inputLine());
}

void Runtime::listFiles(std::string_view pattern) {
    for (const std::string& line :
         listingLines(matchingNames(pattern), pattern, screen().width()))
        printLine(line);
}

void Runtime::handOff(const std::string& program) {
    int error = 0;
    try {
        console_.handOff(program);
    } catch (const plat::StartFailed& e) {
        error = e.error();
    }
    // Reached even when console_.handOff() returns without throwing, so the caller never gets
    // control back.
    throw FatalError(errorNumberFor(error), "Cannot start " + program + ": " + std::strerror(error));
}

}  // namespace rt
