#include "runtime/printer.h"

#include <algorithm>
#include <array>
#include <string>

#include "runtime/errors.h"
#include "runtime/runtime.h"

namespace rt {

namespace {

constexpr std::size_t WriteSize = 64 * 1024;
// The notice shows once the printer has taken nothing for this long, or a
// quarter of the time it is given, whichever is shorter.
constexpr std::chrono::milliseconds NoticeDelay{1000};
constexpr int NoticeColour = 15;

// The line below the last one shown, while the printer takes nothing; the
// screen as it was when the printer moves again.
class StuckNotice final : public plat::PrinterWait {
public:
    explicit StuckNotice(Runtime& run)
        : run_(run), delay_(std::min(NoticeDelay, plat::printerTimeout() / 4)) {}
    ~StuckNotice() override { moving(); }
    StuckNotice(const StuckNotice&) = delete;
    StuckNotice& operator=(const StuckNotice&) = delete;

    Outcome wait(const Stall& stall) override {
        if (!shown_ && Clock::now() < stall.since + delay_) {
            // A printer that takes a moment is no news.
            return plat::plainWait().wait({stall.fd, stall.events, stall.since, std::min(stall.until, stall.since + delay_)});
        }
        show();
        return run_.awaitDevice(stall.fd, stall.events, stall.until) == plat::Console::DeviceWait::Escape
                   ? Outcome::Cancel
                   : Outcome::GoOn;
    }

    void moving() override {
        if (!shown_) return;
        shown_ = false;
        plat::TextScreen& s = run_.screen();
        const int colour = s.colour();
        s.locate(row_, 1);
        for (int col = 1; col <= s.width(); ++col) {
            s.setColour(under_[static_cast<std::size_t>(col - 1)].fg);
            s.put(under_[static_cast<std::size_t>(col - 1)].ch);
        }
        s.setColour(colour);
        s.locate(cursorRow_, cursorCol_);
    }

private:
    void show() {
        if (shown_) return;
        shown_ = true;
        plat::TextScreen& s = run_.screen();
        cursorRow_ = s.cursorRow();
        cursorCol_ = s.cursorCol();
        // The line the cursor starts, or the one after the text it ends.
        row_ = std::min(cursorRow_ + (cursorCol_ != 1 || s.cursorParked() ? 1 : 0), plat::TextScreen::Rows - 1);
        std::copy_n(s.rowCells(row_), under_.size(), under_.begin());
        const int colour = s.colour();
        s.locate(row_, 1);
        s.setColour(NoticeColour);
        s.write(Printer::StuckText.substr(0, static_cast<std::size_t>(s.width())));
        s.setColour(colour);
        s.locate(cursorRow_, cursorCol_);
    }

    Runtime& run_;
    std::chrono::milliseconds delay_;
    bool shown_ = false;
    int row_ = 0, cursorRow_ = 1, cursorCol_ = 1;
    std::array<plat::Cell, plat::TextScreen::MaxCols> under_{};
};

}  // namespace

Printer::Printer() = default;

Printer::Printer(Runtime& screen) : wait_(std::make_unique<StuckNotice>(screen)) {}

Printer::~Printer() {
    if (port_ && !pending_.empty()) port_->write(pending_);  // then the port closes quietly
}

void Printer::fail(const plat::PrinterStatus& status, bool opening) {
    const RuntimeError error(printerErrorNumber(status, opening), status.message);
    port_.reset();
    pending_.clear();
    throw error;
}

void Printer::line(std::string_view cp437text) {
    if (!port_) {
        port_ = plat::PrinterPort::open();
        if (!port_->openStatus().ok()) fail(port_->openStatus(), true);
    }
    pending_.append(cp437text);
    pending_ += "\r\n";
    if (pending_.size() >= WriteSize) send();
}

void Printer::send() {
    const auto status = port_->write(pending_, wait_ ? *wait_ : plat::plainWait());
    pending_.clear();
    if (!status.ok()) fail(status, false);
}

void Printer::close() {
    if (!port_) return;
    send();
    const auto status = port_->close(wait_ ? *wait_ : plat::plainWait());
    port_.reset();
    if (!status.ok()) throw RuntimeError(printerErrorNumber(status, false), status.message);
}

}  // namespace rt
