#pragma once
// The terminal's description: every control the programs send, taken from
// the terminal's terminfo entry (through libtinfo) or, for a TERM the machine
// has no entry for, from a plain set that every terminal in use honours.
// Nothing else writes escape bytes. Each control is named after its terminfo
// capability; one the entry lacks is empty, and is not sent.
#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "term/key.h"

namespace plat::vt {

class Terminal {
public:
    // The entry for `term` (the TERM value; null or empty: none), or the
    // plain set when the machine has no entry for it.
    static Terminal describe(const char* term);
    // The plain set: cup, SGR 0, 1, 30-37 and 40-47, ed, el, ich1, CR, LF, BEL;
    // no scroll region, no bce, autowrap that cannot be turned off.
    static Terminal plain();

    const std::string& name() const { return d_->name; }
    bool fromEntry() const { return d_->fromEntry; }

    // Fixed controls, expanded; empty where the entry lacks them.
    struct Fixed {
        std::string clear;   // the whole display erased, cursor home
        std::string ed, el;  // erase to the end of the display, of the line
        std::string home, cr, lf, bs;  // lf: a line down (cud1, or ind where it is LF), bs: cub1
        std::string cuf1, cuu1;
        std::string sgr0, bold;
        std::string civis, cnorm;
        std::string smam, rmam;  // autowrap on, off
        std::string smacs, rmacs, enacs;  // the line-drawing set on, off, enabled
        std::string ind, ri, il1, dl1;
        std::string ich1;  // a blank inserted at the cursor, the rest of the row shifted right
        std::string bel;
    };
    const Fixed& fixed() const { return d_->fixed; }

    bool canAddressCursor() const { return !d_->params[static_cast<std::size_t>(Param::Cup)].raw.empty(); }
    bool bce() const { return d_->bce; }
    // Autowrap that rmam cannot turn off, and whether the cursor then waits
    // at the margin (xenl) instead of wrapping at once.
    bool wrapsAlways() const { return d_->am && d_->fixed.rmam.empty(); }
    bool wrapWaits() const { return d_->xenl; }
    // Colours setaf/setab can set: 0 (none), 8, or 16 and more.
    int colours() const { return d_->colours; }

    // Parameterised controls; empty where the entry lacks them. Rows and
    // columns count from 1.
    std::string cup(int row, int col) const;
    std::string hpa(int col) const;
    std::string vpa(int row) const;
    std::string cuf(int n) const;
    std::string cub(int n) const;
    std::string cud(int n) const;
    std::string cuu(int n) const;
    std::string ech(int n) const;
    std::string csr(int top, int bottom) const;
    std::string indn(int n) const;
    std::string rin(int n) const;
    std::string il(int n) const;
    std::string dl(int n) const;
    std::string setaf(int ansi) const;  // ANSI colour number: red 1, green 2, blue 4
    std::string setab(int ansi) const;

    // The byte that draws a DEC line-drawing character (its VT100 form, as
    // 'q' for a horizontal line) while smacs is in force; 0 when the entry
    // draws none for it.
    char acs(char vt100) const;

    // The strings the terminal's keys send, by the key they are.
    const std::vector<std::pair<std::string, Key>>& keys() const { return d_->keys; }

    // What the screen is drawn in: line drawing enabled, autowrap off, plain
    // attributes on black, the display erased.
    std::string setup() const;
    // Attributes off, black background, display erased, cursor home.
    std::string clearAll() const;
    // Undoes setup(): plain attributes and letters, a visible cursor (unless
    // `showCursor` is false: a frame has just shown it), autowrap back on.
    std::string restore(bool showCursor = true) const;

    // Every capability string of the description as sent, each parameterised
    // one expanded over the values the programs use: what a terminal of this
    // entry understands (for checking output against it).
    std::vector<std::string> everyControl() const;

    // For tests: one with the named controls taken away.
    Terminal without(std::initializer_list<std::string_view> caps) const;

private:
    // The parameterised controls, each kept once expanded for the values the
    // programs use: every cell, region, column, row, count up to a row or
    // colour up to 16 (Over). A value is expanded the first time it is asked
    // for; the cache is not for two threads at once.
    enum class Param : std::uint8_t { Cup, Hpa, Vpa, Cuf, Cub, Cud, Cuu, Ech, Csr, Indn, Rin, Il, Dl, Setaf, Setab, Count };
    enum class Over : std::uint8_t { Cell, Region, Column, Row, Count, Colour };
    struct Expansion {
        std::string raw;  // as in the entry
        Over over = Over::Count;
        // By the numbers, in the order of range(): where each value's bytes
        // lie in `bytes` (offset << 8 | length), NotYet until expanded.
        mutable std::vector<std::uint32_t> at;
        mutable std::string bytes;
        static constexpr std::uint32_t NotYet = 0xffffffff;
    };
    struct Data {
        std::string name;
        bool fromEntry = false;
        Fixed fixed;
        std::array<Expansion, static_cast<std::size_t>(Param::Count)> params;
        bool bce = false, am = true, xenl = false;
        int colors = -1;   // the entry's number
        int colours = 0;   // what setaf can set of them
        std::string acsc;  // the line-drawing map as in the entry
        std::array<char, 128> acs{};
        std::vector<std::pair<std::string, Key>> keys;
    };
    // The table of capabilities (vt.cpp): each one's terminfo name, and its
    // kind by the field it fills.
    struct Capability;
    static const Capability capabilities[];
    static const Capability* capability(std::string_view name);

    explicit Terminal(std::shared_ptr<const Data> d) : d_(std::move(d)) {}
    // Every capability read through the table from a source of values by
    // terminfo name.
    template <class Source>
    static Data read(const Source& source);
    // The values derived from those read; no parameterised control expanded yet.
    static Terminal build(Data d);
    static std::string expand(const std::string& raw, int a = 0, int b = 0);
    // The numbers a (and b) each kind of control is expanded ahead for, from
    // first to their last (lastB 0: one number), and the control for them.
    struct Range {
        int first, lastA, lastB;
    };
    static Range range(Over over, int colours);
    static std::string expanded(const Expansion& e, int a, int b);
    // The slot of a and b in the order of range(), or -1 outside it.
    static int slot(Over over, int colours, int a, int b);
    // A control for a and b, kept once expanded where it is in range.
    std::string param(Param p, int a, int b = 0) const;

    std::shared_ptr<const Data> d_;
};

}  // namespace plat::vt
