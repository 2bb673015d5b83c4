// The terminal's description, read from its terminfo entry once through one
// table of capabilities; each parameterised control is expanded when first
// asked for and kept for the values the programs use (cup for each cell,
// counts up to a row).
#include "term/vt.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <stdexcept>
#include <variant>

#include "terminfo.h"

namespace plat::vt {

namespace {

// Turns a terminal's name into a table of control strings and hands out the ones for a given
// position, count or colour. describe() or plain() chooses a source, read() walks the capability
// table through it into a Data, and build() derives the colour count and line-drawing map and
// wraps the result; without() sends an edited copy through build() again. The parameterised
// controls go through param(), where range() and slot() decide which values are cached. A missing
// capability is an empty string, so controls can be joined without testing each one. Rows and Cols
// size those caches; they are not the size of the real terminal.
constexpr int Rows = 25, Cols = 80;

// Padding ($<5>, $<2*/>) is for terminals of long ago that needed time to
// act: none is sent.
std::string withoutPadding(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '$' && i + 1 < s.size() && s[i + 1] == '<') {
            // A pad is dropped when it is closed and holds digits, '.', '*' or '/' alone: "a$<5>b"
            // becomes "ab". An unclosed "$<", or one with other characters inside, is ordinary
            // text and is copied.
            const std::size_t end = s.find('>', i + 2);
            if (end != std::string::npos &&
                std::all_of(s.begin() + static_cast<std::ptrdiff_t>(i + 2), s.begin() + static_cast<std::ptrdiff_t>(end),
                            [](char c) { return std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '*' || c == '/'; })) {
                // Leaves i on the '>', which the loop's own ++i then steps past.
                i = end;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

// The plain set, in terminfo notation, so that it is read like any entry:
// flags by name alone, numbers in decimal.
struct PlainCap {
    std::string_view cap, value;
};
constexpr PlainCap plainSet[] = {
    {"cup", "\x1b[%i%p1%d;%p2%dH"}, {"home", "\x1b[H"}, {"ed", "\x1b[J"},   {"el", "\x1b[K"},
    {"clear", "\x1b[H\x1b[J"},      {"cr", "\r"},       {"cud1", "\n"},      {"sgr0", "\x1b[0m"},
    {"bold", "\x1b[1m"},            {"setaf", "\x1b[3%p1%dm"},               {"setab", "\x1b[4%p1%dm"},
    {"bel", "\a"},                  {"ich1", "\x1b[@"},  {"am", ""},         {"colors", "8"},
};

// Gathers several lambdas into one visitor for std::visit. The visitors below list one lambda for
// each alternative of Capability::Field, so a new alternative without its lambda fails to compile.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

// A fixed control, expanded once; a parameterised one (the field names its
// expansion); a string kept as the entry has it; a flag; a number; a key's
// string, by the key it stands for.
struct Terminal::Capability {
    // param is the index into Data::params; over tells which values the parameters may take, and
    // with that how they are cached and whether they are shifted to count from 0.
    struct Expanded {
        Param param;
        Over over;
    };
    using Field = std::variant<std::string Fixed::*, Expanded, std::string Data::*, bool Data::*, int Data::*, Key>;
    std::string_view name;
    Field field;
};

namespace {

constexpr Key extended(std::uint8_t scanCode) { return {Key::Kind::Extended, scanCode}; }

}  // namespace

// The one list that read(), everyControl() and without() all go by: a capability without a row
// here is neither read nor removable. A parameterised control needs its row for read() to set its
// over as well as its string. Function keys 1 to 10 count up from scan::F1, while 11 and 12 have
// constants of their own.
constinit const Terminal::Capability Terminal::capabilities[] = {
    {"clear", &Fixed::clear},
    {"ed", &Fixed::ed},
    {"el", &Fixed::el},
    {"home", &Fixed::home},
    {"cr", &Fixed::cr},
    {"cud1", &Fixed::lf},
    {"cub1", &Fixed::bs},
    {"cuf1", &Fixed::cuf1},
    {"cuu1", &Fixed::cuu1},
    {"sgr0", &Fixed::sgr0},
    {"bold", &Fixed::bold},
    {"civis", &Fixed::civis},
    {"cnorm", &Fixed::cnorm},
    {"smam", &Fixed::smam},
    {"rmam", &Fixed::rmam},
    {"smacs", &Fixed::smacs},
    {"rmacs", &Fixed::rmacs},
    {"enacs", &Fixed::enacs},
    {"ind", &Fixed::ind},
    {"ri", &Fixed::ri},
    {"il1", &Fixed::il1},
    {"dl1", &Fixed::dl1},
    {"bel", &Fixed::bel},
    {"ich1", &Fixed::ich1},
    {"cup", Capability::Expanded{Param::Cup, Over::Cell}},
    {"hpa", Capability::Expanded{Param::Hpa, Over::Column}},
    {"vpa", Capability::Expanded{Param::Vpa, Over::Row}},
    {"cuf", Capability::Expanded{Param::Cuf, Over::Count}},
    {"cub", Capability::Expanded{Param::Cub, Over::Count}},
    {"cud", Capability::Expanded{Param::Cud, Over::Count}},
    {"cuu", Capability::Expanded{Param::Cuu, Over::Count}},
    {"ech", Capability::Expanded{Param::Ech, Over::Count}},
    {"csr", Capability::Expanded{Param::Csr, Over::Region}},
    {"indn", Capability::Expanded{Param::Indn, Over::Count}},
    {"rin", Capability::Expanded{Param::Rin, Over::Count}},
    {"il", Capability::Expanded{Param::Il, Over::Count}},
    {"dl", Capability::Expanded{Param::Dl, Over::Count}},
    {"setaf", Capability::Expanded{Param::Setaf, Over::Colour}},
    {"setab", Capability::Expanded{Param::Setab, Over::Colour}},
    {"acsc", &Data::acsc},
    {"bce", &Data::bce},
    {"am", &Data::am},
    {"xenl", &Data::xenl},
    {"colors", &Data::colors},
    {"kcuu1", extended(scan::Up)},
    {"kcud1", extended(scan::Down)},
    {"kcub1", extended(scan::Left)},
    {"kcuf1", extended(scan::Right)},
    {"khome", extended(scan::Home)},
    {"kend", extended(scan::End)},
    {"kich1", extended(scan::Insert)},
    {"kdch1", extended(scan::Delete)},
    {"kpp", extended(scan::PageUp)},
    {"knp", extended(scan::PageDown)},
    {"kf1", extended(scan::F1)},
    {"kf2", extended(scan::F1 + 1)},
    {"kf3", extended(scan::F1 + 2)},
    {"kf4", extended(scan::F1 + 3)},
    {"kf5", extended(scan::F1 + 4)},
    {"kf6", extended(scan::F1 + 5)},
    {"kf7", extended(scan::F1 + 6)},
    {"kf8", extended(scan::F1 + 7)},
    {"kf9", extended(scan::F1 + 8)},
    {"kf10", extended(scan::F1 + 9)},
    {"kf11", extended(scan::F11)},
    {"kf12", extended(scan::F12)},
};

// A linear search, giving nullptr for an unknown name; without() turns that into an exception.
const Terminal::Capability* Terminal::capability(std::string_view name) {
    for (const Capability& c : capabilities)
        if (c.name == name) return &c;
    return nullptr;
}

// Source supplies str(), flag() and num() by capability name, so a database entry and the plain
// set take the same path. The result still needs build(): colours, acs and the caches are not
// settled here.
template <class Source>
Terminal::Data Terminal::read(const Source& source) {
    Data d;
    for (const Capability& c : capabilities) {
        const std::string name(c.name);
        std::visit(Overloaded{
                       [&](std::string Fixed::*f) { d.fixed.*f = expand(source.str(name).value_or("")); },
                       [&](Capability::Expanded e) {
                           // The string is kept raw, parameters and padding included, since its
                           // values are not known until param() is called.
                           Expansion& x = d.params[static_cast<std::size_t>(e.param)];
                           x.raw = source.str(name).value_or("");
                           x.over = e.over;
                       },
                       [&](std::string Data::*f) { d.*f = source.str(name).value_or(""); },
                       [&](bool Data::*f) { d.*f = source.flag(name); },
                       [&](int Data::*f) { d.*f = source.num(name); },
                       [&](Key k) {
                           // An absent or empty key string is left out: an empty one would stand
                           // for a key without any input having come.
                           if (auto s = source.str(name); s && !s->empty()) d.keys.emplace_back(std::move(*s), k);
                       },
                   },
                   c.field);
    }
    // An ind that is LF moves a line down where it does not scroll, as LF
    // does on every terminal: a shorter cud1 than some entries give (putty's
    // is ESC D).
    Fixed& f = d.fixed;
    // The replacement is made once, while reading. A later without({"ind"}) therefore clears ind
    // but leaves the LF that was copied into lf.
    if (f.ind == "\n" && f.lf.size() != 1) f.lf = f.ind;
    return d;
}

namespace {

// The current terminfo entry, by capability name.
struct EntrySource {
    // Asks whichever entry is current in terminfo, so terminfo::load() must have returned Entry
    // before read() uses this source. The strings come back as copies and outlast a later load.
    std::optional<std::string> str(const std::string& cap) const { return terminfo::str(cap.c_str()); }
    bool flag(const std::string& cap) const { return terminfo::flag(cap.c_str()); }
    int num(const std::string& cap) const { return terminfo::num(cap.c_str()); }
};

// The plain set, by capability name.
struct PlainSource {
    static const PlainCap* find(std::string_view cap) {
        for (const PlainCap& c : plainSet)
            if (c.cap == cap) return &c;
        return nullptr;
    }
    std::optional<std::string> str(const std::string& cap) const {
        const PlainCap* c = find(cap);
        return c ? std::optional<std::string>(c->value) : std::nullopt;
    }
    // Presence is the whole answer: "am" is true although its value is empty.
    bool flag(const std::string& cap) const { return find(cap) != nullptr; }
    int num(const std::string& cap) const {
        const PlainCap* c = find(cap);
        // std::stoi throws on text that does not start with a number, so a plain capability that
        // the table reads as a number needs a decimal value. -1 for an absent one matches what
        // terminfo::num gives.
        return c ? std::stoi(std::string(c->value)) : -1;
    }
};

}  // namespace

std::string Terminal::expand(const std::string& raw, int a, int b) {
    // A string without '%' has nothing to put in and skips tparm. Padding is taken out last, on
    // both paths, so what is returned can be sent as it is.
    if (raw.empty()) return {};
    return withoutPadding(raw.find('%') == std::string::npos ? raw : terminfo::expand(raw, a, b));
}

Terminal Terminal::describe(const char* term) {
    // No name, an empty name and a name the database lacks all end at the plain set. An entry that
    // exists but is unusable does not: its Data stays without capabilities, so that cup() gives an
    // empty string instead of a guessed sequence.
    const terminfo::Loaded loaded =
        term == nullptr || *term == '\0' ? terminfo::Loaded::None : terminfo::load(term);
    Data d;
    if (loaded == terminfo::Loaded::None) {
        d = read(PlainSource{});
    } else if (loaded == terminfo::Loaded::Entry) {
        d = read(EntrySource{});
        d.fromEntry = true;
    } else {
        // A printing or generic terminal: it has an entry, and no cursor to address.
        d.fromEntry = true;
    }
    // The name asked for is kept even when the plain set stands in for it; fromEntry tells the two
    // apart.
    d.name = term == nullptr ? "" : term;
    return build(std::move(d));
}

Terminal Terminal::plain() { return build(read(PlainSource{})); }

// The values worth caching, both ends included. lastB of 0 marks a control with one parameter.
// Colours stop at 16 even on a terminal with 256, and with no colours the range is 0 to -1, which
// is empty.
Terminal::Range Terminal::range(Over over, int colours) {
    switch (over) {
        case Over::Cell: return {1, Rows, Cols};
        case Over::Region: return {1, Rows, Rows};
        case Over::Column: return {1, Cols, 0};
        case Over::Row: return {1, Rows, 0};
        case Over::Count: return {1, Cols, 0};
        case Over::Colour: return {0, std::min(colours, 16) - 1, 0};
    }
    return {1, 0, 0};
}

// Rows and columns count from 1 for the programs, from 0 for terminfo.
std::string Terminal::expanded(const Expansion& e, int a, int b) {
    switch (e.over) {
        case Over::Cell:
        // For cup(5, 10) tparm gets 4 and 9; the plain set's %i adds one to each again, giving ESC
        // [5;10H. Counts and colours below are passed on unshifted.
        case Over::Region: return expand(e.raw, a - 1, b - 1);
        case Over::Column:
        case Over::Row: return expand(e.raw, a - 1);
        case Over::Count:
        case Over::Colour: return expand(e.raw, a);
    }
    return {};
}

Terminal Terminal::build(Data d) {
    const std::string& setaf = d.params[static_cast<std::size_t>(Param::Setaf)].raw;
    // Fewer than 8 colours, an absent number (-1) or no setaf all count as no colour; setaf() and
    // setab() then give empty strings.
    d.colours = setaf.empty() || d.colors < 8 ? 0 : d.colors;
    d.acs.fill(0);
    // acsc is a run of pairs, the VT100 character and then the terminal's own. The first pair for
    // a character wins, and an odd character left at the end is ignored.
    for (std::size_t i = 0; i + 1 < d.acsc.size(); i += 2) {
        const auto from = static_cast<unsigned char>(d.acsc[i]);
        if (from < 128 && d.acs[from] == 0) d.acs[from] = d.acsc[i + 1];
    }
    // A Data copied by without() brings along what its source had cached. Emptying both parts
    // together keeps the offsets in at from pointing into other bytes, and lets the colour cache
    // be sized for the new colour count.
    for (Expansion& e : d.params) {
        e.at.clear();
        e.bytes.clear();
    }
    return Terminal(std::make_shared<const Data>(std::move(d)));
}

// The place of a value in Expansion::at, or -1 if it is not cached. cup(1, 1) is 0, cup(2, 1) is
// 80 and cup(25, 80) is 24 * 80 + 79 = 1999. A region whose bottom lies above its top has no slot.
int Terminal::slot(Over over, int colours, int a, int b) {
    const Range r = range(over, colours);
    if (a < r.first || a > r.lastA) return -1;
    if (r.lastB == 0) return a - r.first;
    if (b < 1 || b > r.lastB || (over == Over::Region && b < a)) return -1;
    return (a - r.first) * r.lastB + b - 1;
}

std::string Terminal::param(Param p, int a, int b) const {
    const Expansion& e = d_->params[static_cast<std::size_t>(p)];
    if (e.raw.empty()) return {};
    const int at = slot(e.over, d_->colours, a, b);
    // Outside the cached range the control is still expanded, each time anew: cup(26, 1), or
    // setaf(200) with 256 colours. A colour the terminal does not have gives an empty string
    // instead.
    if (at < 0) return e.over == Over::Colour && !(a >= 0 && a < d_->colours) ? std::string() : expanded(e, a, b);
    // The index is allotted at the first use of each control, so those a program does not ask for
    // cost no table.
    if (e.at.empty()) {
        const Range r = range(e.over, d_->colours);
        e.at.assign(static_cast<std::size_t>((r.lastA - r.first + 1) * std::max(r.lastB, 1)), Expansion::NotYet);
    }
    std::uint32_t& where = e.at[static_cast<std::size_t>(at)];
    // A filled slot packs the offset into bytes above an 8-bit length: 7 bytes at offset 300 are
    // stored as 300 * 256 + 7 = 76807. The size test below keeps both parts within their bits.
    if (where != Expansion::NotYet) return e.bytes.substr(where >> 8, where & 0xff);
    std::string value = expanded(e, a, b);
    // Longer than a length byte holds (no entry has one): expanded each time.
    if (value.size() < 0xff && e.bytes.size() < (std::size_t{1} << 24)) {
        where = static_cast<std::uint32_t>(e.bytes.size() << 8 | value.size());
        // Must follow the line that sets where, which takes the size of bytes before the append as
        // the offset.
        e.bytes += value;
    }
    return value;
}

std::string Terminal::cup(int row, int col) const { return param(Param::Cup, row, col); }
std::string Terminal::hpa(int col) const { return param(Param::Hpa, col); }
std::string Terminal::vpa(int row) const { return param(Param::Vpa, row); }
std::string Terminal::cuf(int n) const { return param(Param::Cuf, n); }
std::string Terminal::cub(int n) const { return param(Param::Cub, n); }
std::string Terminal::cud(int n) const { return param(Param::Cud, n); }
std::string Terminal::cuu(int n) const { return param(Param::Cuu, n); }
std::string Terminal::ech(int n) const { return param(Param::Ech, n); }
std::string Terminal::csr(int top, int bottom) const { return param(Param::Csr, top, bottom); }
std::string Terminal::indn(int n) const { return param(Param::Indn, n); }
std::string Terminal::rin(int n) const { return param(Param::Rin, n); }
std::string Terminal::il(int n) const { return param(Param::Il, n); }
std::string Terminal::dl(int n) const { return param(Param::Dl, n); }
std::string Terminal::setaf(int ansi) const { return param(Param::Setaf, ansi); }
std::string Terminal::setab(int ansi) const { return param(Param::Setab, ansi); }

// Gives 0 when the terminal has no such line-drawing character, or no smacs to switch to that set;
// the caller then needs another way to draw it.
char Terminal::acs(char vt100) const {
    const auto c = static_cast<unsigned char>(vt100);
    return c < 128 && !d_->fixed.smacs.empty() ? d_->acs[c] : 0;
}

std::string Terminal::clearAll() const {
    const Fixed& f = d_->fixed;
    // sgr0 comes first because it would undo the colour, and the black background comes before the
    // erase because terminals with bce fill erased cells with the current background.
    std::string s = f.sgr0 + setab(0);
    s += f.clear.empty() ? cup(1, 1) + f.ed : f.clear;
    return s;
}

// rmam turns automatic margins off, so that a character in the last column does not wrap the line;
// restore() turns them on again with smam.
std::string Terminal::setup() const { return d_->fixed.enacs + d_->fixed.rmam + clearAll(); }

std::string Terminal::restore(bool showCursor) const {
    const Fixed& f = d_->fixed;
    // Many an sgr0 leaves the line-drawing set itself (xterm's is \E(B\E[m).
    const bool sgr0LeavesAcs = !f.rmacs.empty() && f.sgr0.find(f.rmacs) != std::string::npos;
    return f.sgr0 + (sgr0LeavesAcs ? std::string() : f.rmacs) + (showCursor ? f.cnorm : std::string()) + f.smam;
}

// Each distinct, non-empty control the description can give for the cached values, sorted. Colours
// past the first 16 and positions beyond 25 by 80 are not among them. Asking param() for each
// value also fills the caches.
std::vector<std::string> Terminal::everyControl() const {
    std::vector<std::string> all;
    for (const Capability& c : capabilities)
        if (const auto* f = std::get_if<std::string Fixed::*>(&c.field)) all.push_back(d_->fixed.**f);
    for (std::size_t p = 0; p < d_->params.size(); ++p) {
        const Range r = range(d_->params[p].over, d_->colours);
        // With one parameter, b runs once, as 0. The slot() test skips the regions whose bottom is
        // above their top.
        for (int a = r.first; a <= r.lastA; ++a)
            for (int b = r.lastB == 0 ? 0 : 1; b <= r.lastB; ++b)
                if (slot(d_->params[p].over, d_->colours, a, b) >= 0) all.push_back(param(static_cast<Param>(p), a, b));
    }
    all.erase(std::remove(all.begin(), all.end(), std::string()), all.end());
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    return all;
}

Terminal Terminal::without(std::initializer_list<std::string_view> caps) const {
    // Works on a copy, so this Terminal and others that share its data keep their capabilities.
    Data d = *d_;
    for (std::string_view name : caps) {
        const Capability* c = capability(name);
        if (c == nullptr) throw std::invalid_argument("no capability " + std::string(name));
        std::visit(Overloaded{
                       [&](std::string Fixed::*f) { (d.fixed.*f).clear(); },
                       [&](Capability::Expanded e) { d.params[static_cast<std::size_t>(e.param)].raw.clear(); },
                       [&](std::string Data::*f) { (d.*f).clear(); },
                       [&](bool Data::*f) { d.*f = false; },
                       [&](int Data::*f) { d.*f = -1; },
                       [&](Key k) { std::erase_if(d.keys, [k](const auto& key) { return key.second == k; }); },
                   },
                   c->field);
    }
    // build() derives everything again from what is left: without({"setaf"}) also brings colours
    // down to 0, which silences setab() too.
    return build(std::move(d));
}

}  // namespace plat::vt
