// The terminal's description, read from its terminfo entry once, with the
// controls the renderer sends most (cup for each cell, counts up to a row)
// expanded ahead.
#include "term/vt.h"

#include <algorithm>
#include <cctype>

#include "terminfo.h"

namespace plat::vt {

namespace {

constexpr int Rows = 25, Cols = 80;

// Padding ($<5>, $<2*/>) is for terminals of long ago that needed time to
// act: none is sent.
std::string withoutPadding(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '$' && i + 1 < s.size() && s[i + 1] == '<') {
            const std::size_t end = s.find('>', i + 2);
            if (end != std::string::npos &&
                std::all_of(s.begin() + static_cast<std::ptrdiff_t>(i + 2), s.begin() + static_cast<std::ptrdiff_t>(end),
                            [](char c) { return std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '*' || c == '/'; })) {
                i = end;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

// The key each named key string stands for.
struct NamedKey {
    const char* cap;
    Key key;
};
const NamedKey namedKeys[] = {
    {"kcuu1", Key::extended(scan::Up)},      {"kcud1", Key::extended(scan::Down)},
    {"kcub1", Key::extended(scan::Left)},    {"kcuf1", Key::extended(scan::Right)},
    {"khome", Key::extended(scan::Home)},    {"kend", Key::extended(scan::End)},
    {"kich1", Key::extended(scan::Insert)},  {"kdch1", Key::extended(scan::Delete)},
    {"kpp", Key::extended(scan::PageUp)},    {"knp", Key::extended(scan::PageDown)},
    {"kf1", Key::extended(scan::F1)},        {"kf2", Key::extended(scan::F1 + 1)},
    {"kf3", Key::extended(scan::F1 + 2)},    {"kf4", Key::extended(scan::F1 + 3)},
    {"kf5", Key::extended(scan::F1 + 4)},    {"kf6", Key::extended(scan::F1 + 5)},
    {"kf7", Key::extended(scan::F1 + 6)},    {"kf8", Key::extended(scan::F1 + 7)},
    {"kf9", Key::extended(scan::F1 + 8)},    {"kf10", Key::extended(scan::F1 + 9)},
    {"kf11", Key::extended(scan::F11)},      {"kf12", Key::extended(scan::F12)},
};

// The plain set, in terminfo notation, so that it is expanded like any entry.
struct PlainCap {
    const char* cap;
    const char* value;
};
const PlainCap plainSet[] = {
    {"cup", "\x1b[%i%p1%d;%p2%dH"}, {"home", "\x1b[H"}, {"ed", "\x1b[J"},   {"el", "\x1b[K"},
    {"clear", "\x1b[H\x1b[J"},      {"cr", "\r"},       {"cud1", "\n"},      {"sgr0", "\x1b[0m"},
    {"bold", "\x1b[1m"},            {"setaf", "\x1b[3%p1%dm"},               {"setab", "\x1b[4%p1%dm"},
    {"bel", "\a"},                  {"ich1", "\x1b[@"},
};

}  // namespace

std::string Terminal::expand(const std::string& raw, int a, int b) {
    if (raw.empty()) return {};
    return withoutPadding(raw.find('%') == std::string::npos ? raw : terminfo::expand(raw, a, b));
}

Terminal Terminal::describe(const char* term) {
    const terminfo::Loaded loaded =
        term == nullptr || *term == '\0' ? terminfo::Loaded::None : terminfo::load(term);
    if (loaded == terminfo::Loaded::None) {
        Terminal t = plain();
        Data d = *t.d_;
        d.name = term == nullptr ? "" : term;
        return build(std::move(d));
    }
    if (loaded == terminfo::Loaded::HardCopy) {
        // A printing terminal: it has an entry, and no cursor to address.
        Data d;
        d.name = term;
        d.fromEntry = true;
        return build(std::move(d));
    }
    Data d;
    d.name = term;
    d.fromEntry = true;
    auto str = [](const char* cap) { return terminfo::str(cap).value_or(""); };
    auto fixed = [&str](const char* cap) { return expand(str(cap)); };
    Fixed& f = d.fixed;
    f.clear = fixed("clear");
    f.ed = fixed("ed");
    f.el = fixed("el");
    f.home = fixed("home");
    f.cr = fixed("cr");
    f.lf = fixed("cud1");
    f.bs = fixed("cub1");
    f.cuf1 = fixed("cuf1");
    f.cuu1 = fixed("cuu1");
    f.sgr0 = fixed("sgr0");
    f.bold = fixed("bold");
    f.civis = fixed("civis");
    f.cnorm = fixed("cnorm");
    f.smam = fixed("smam");
    f.rmam = fixed("rmam");
    f.smacs = fixed("smacs");
    f.rmacs = fixed("rmacs");
    f.enacs = fixed("enacs");
    f.ind = fixed("ind");
    f.ri = fixed("ri");
    f.il1 = fixed("il1");
    f.dl1 = fixed("dl1");
    f.ich1 = fixed("ich1");
    f.bel = fixed("bel");
    // An ind that is LF moves a line down where it does not scroll, as LF
    // does on every terminal: a shorter cud1 than some entries give (putty's
    // is ESC D).
    if (f.ind == "\n" && f.lf.size() != 1) f.lf = f.ind;
    d.bce = terminfo::flag("bce");
    d.am = terminfo::flag("am");
    d.xenl = terminfo::flag("xenl");
    d.cup = str("cup");
    d.hpa = str("hpa");
    d.vpa = str("vpa");
    d.cuf = str("cuf");
    d.cub = str("cub");
    d.cud = str("cud");
    d.cuu = str("cuu");
    d.ech = str("ech");
    d.csr = str("csr");
    d.indn = str("indn");
    d.rin = str("rin");
    d.il = str("il");
    d.dl = str("dl");
    d.setaf = str("setaf");
    d.setab = str("setab");
    const int colours = terminfo::num("colors");
    d.colours = d.setaf.empty() || colours < 8 ? 0 : colours;
    const std::string acsc = str("acsc");
    for (std::size_t i = 0; i + 1 < acsc.size(); i += 2) {
        const auto from = static_cast<unsigned char>(acsc[i]);
        if (from < 128 && d.acs[from] == 0) d.acs[from] = acsc[i + 1];
    }
    for (const NamedKey& k : namedKeys) {
        const std::string s = str(k.cap);
        if (!s.empty()) d.keys.emplace_back(s, k.key);
    }
    return build(std::move(d));
}

Terminal Terminal::plain() {
    Data d;
    for (const PlainCap& c : plainSet) {
        const std::string_view cap = c.cap;
        const std::string v = c.value;
        if (cap == "cup") d.cup = v;
        else if (cap == "home") d.fixed.home = v;
        else if (cap == "ed") d.fixed.ed = v;
        else if (cap == "el") d.fixed.el = v;
        else if (cap == "clear") d.fixed.clear = v;
        else if (cap == "cr") d.fixed.cr = v;
        else if (cap == "cud1") d.fixed.lf = v;
        else if (cap == "sgr0") d.fixed.sgr0 = v;
        else if (cap == "bold") d.fixed.bold = v;
        else if (cap == "setaf") d.setaf = v;
        else if (cap == "setab") d.setab = v;
        else if (cap == "bel") d.fixed.bel = v;
        else if (cap == "ich1") d.fixed.ich1 = v;
    }
    d.colours = 8;
    d.am = true;
    return build(std::move(d));
}

Terminal Terminal::build(Data d) {
    if (!d.cup.empty()) {
        d.cupTable.reserve(Rows * Cols);
        for (int r = 1; r <= Rows; ++r)
            for (int c = 1; c <= Cols; ++c) d.cupTable.push_back(expand(d.cup, r - 1, c - 1));
    }
    for (int n = 1; n <= Cols; ++n) {
        d.cufTable.push_back(expand(d.cuf, n));
        d.cubTable.push_back(expand(d.cub, n));
        d.cudTable.push_back(expand(d.cud, n));
        d.cuuTable.push_back(expand(d.cuu, n));
        d.hpaTable.push_back(expand(d.hpa, n - 1));
        d.vpaTable.push_back(expand(d.vpa, n - 1));
        d.echTable.push_back(expand(d.ech, n));
    }
    for (int n = 0; n < std::min(d.colours, 16); ++n) d.setafTable.push_back(expand(d.setaf, n));
    return Terminal(std::make_shared<const Data>(std::move(d)));
}

std::string Terminal::lookupOr(const std::vector<std::string>& table, int n, const std::string& raw, int offset) const {
    if (n >= 1 && static_cast<std::size_t>(n) <= table.size()) return table[static_cast<std::size_t>(n - 1)];
    return expand(raw, n + offset);
}

std::string Terminal::cup(int row, int col) const {
    if (row >= 1 && row <= Rows && col >= 1 && col <= Cols && !d_->cupTable.empty())
        return d_->cupTable[static_cast<std::size_t>((row - 1) * Cols + (col - 1))];
    return expand(d_->cup, row - 1, col - 1);
}
std::string Terminal::hpa(int col) const { return lookupOr(d_->hpaTable, col, d_->hpa, -1); }
std::string Terminal::vpa(int row) const { return lookupOr(d_->vpaTable, row, d_->vpa, -1); }
std::string Terminal::cuf(int n) const { return lookupOr(d_->cufTable, n, d_->cuf); }
std::string Terminal::cub(int n) const { return lookupOr(d_->cubTable, n, d_->cub); }
std::string Terminal::cud(int n) const { return lookupOr(d_->cudTable, n, d_->cud); }
std::string Terminal::cuu(int n) const { return lookupOr(d_->cuuTable, n, d_->cuu); }
std::string Terminal::ech(int n) const { return lookupOr(d_->echTable, n, d_->ech); }
std::string Terminal::csr(int top, int bottom) const { return expand(d_->csr, top - 1, bottom - 1); }
std::string Terminal::indn(int n) const { return expand(d_->indn, n); }
std::string Terminal::rin(int n) const { return expand(d_->rin, n); }
std::string Terminal::il(int n) const { return expand(d_->il, n); }
std::string Terminal::dl(int n) const { return expand(d_->dl, n); }
std::string Terminal::setaf(int ansi) const {
    if (ansi >= 0 && static_cast<std::size_t>(ansi) < d_->setafTable.size())
        return d_->setafTable[static_cast<std::size_t>(ansi)];
    return ansi < d_->colours ? expand(d_->setaf, ansi) : std::string();
}
std::string Terminal::setab(int ansi) const { return ansi < d_->colours ? expand(d_->setab, ansi) : std::string(); }

char Terminal::acs(char vt100) const {
    const auto c = static_cast<unsigned char>(vt100);
    return c < 128 && !d_->fixed.smacs.empty() ? d_->acs[c] : 0;
}

std::string Terminal::clearAll() const {
    const Fixed& f = d_->fixed;
    std::string s = f.sgr0 + setab(0);
    s += f.clear.empty() ? cup(1, 1) + f.ed : f.clear;
    return s;
}

std::string Terminal::setup() const { return d_->fixed.enacs + d_->fixed.rmam + clearAll(); }

std::string Terminal::restore() const {
    const Fixed& f = d_->fixed;
    return f.sgr0 + f.rmacs + f.cnorm + f.smam;
}

std::vector<std::string> Terminal::everyControl() const {
    const Data& d = *d_;
    const Fixed& f = d.fixed;
    std::vector<std::string> all = {f.clear, f.ed,    f.el,    f.home,  f.cr,    f.lf,   f.bs,    f.cuf1,
                                    f.cuu1,  f.sgr0,  f.bold,  f.civis, f.cnorm, f.smam, f.rmam,  f.smacs,
                                    f.rmacs, f.enacs, f.ind,   f.ri,    f.il1,   f.dl1,  f.bel, f.ich1};
    for (int r = 1; r <= Rows; ++r) {
        for (int c = 1; c <= Cols; ++c) all.push_back(cup(r, c));
        all.push_back(vpa(r));
        for (int b = r; b <= Rows; ++b) all.push_back(csr(r, b));
    }
    for (int n = 1; n <= Cols; ++n) {
        for (const std::string& s : {hpa(n), cuf(n), cub(n), cud(n), cuu(n), ech(n), indn(n), rin(n), il(n), dl(n)})
            all.push_back(s);
    }
    for (int c = 0; c < std::min(d.colours, 16); ++c) {
        all.push_back(setaf(c));
        all.push_back(setab(c));
    }
    all.erase(std::remove(all.begin(), all.end(), std::string()), all.end());
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    return all;
}

Terminal Terminal::without(std::initializer_list<std::string_view> caps) const {
    Data d = *d_;
    for (std::string_view cap : caps) {
        if (cap == "csr") d.csr.clear();
        else if (cap == "indn") d.indn.clear();
        else if (cap == "rin") d.rin.clear();
        else if (cap == "ind") d.fixed.ind.clear();
        else if (cap == "ri") d.fixed.ri.clear();
        else if (cap == "il") d.il.clear();
        else if (cap == "dl") d.dl.clear();
        else if (cap == "il1") d.fixed.il1.clear();
        else if (cap == "dl1") d.fixed.dl1.clear();
        else if (cap == "ech") d.ech.clear();
        else if (cap == "bce") d.bce = false;
        else if (cap == "rmam") d.fixed.rmam.clear();
        else if (cap == "xenl") d.xenl = false;
        else if (cap == "ich1") d.fixed.ich1.clear();
    }
    for (auto* table : {&d.cupTable, &d.cufTable, &d.cubTable, &d.cudTable, &d.cuuTable, &d.hpaTable, &d.vpaTable,
                        &d.echTable, &d.setafTable})
        table->clear();
    return build(std::move(d));
}

}  // namespace plat::vt
