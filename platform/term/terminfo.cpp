#include "terminfo.h"

#include <cctype>
#include <climits>

// For _nc_read_entry2, which tells a generic entry from a missing one:
// setupterm refuses both alike.
#define NCURSES_INTERNALS
#include <term.h>
#include <term_entry.h>

namespace plat::terminfo {

namespace {

// Whether the database has an entry of that name, usable or not.
bool inDatabase(const char* term) {
    char file[PATH_MAX + 1];
    TERMTYPE2 entry{};
    if (_nc_read_entry2(term, file, &entry) != 1) return false;  // 1: found
    _nc_free_termtype2(&entry);
    return true;
}

}  // namespace

Loaded load(const char* term) {
    if (cur_term != nullptr) del_curterm(cur_term);
    int error = 0;
    // No terminal to ask about its size: the entry alone is wanted.
    if (setupterm(term, -1, &error) == 0) return Loaded::Entry;
    // 1: a hard-copy entry; 0: no entry, or a generic one.
    return error == 1 || (error == 0 && inDatabase(term)) ? Loaded::Unusable : Loaded::None;
}

std::optional<std::string> str(const char* cap) {
    if (cur_term == nullptr) return std::nullopt;
    const char* s = tigetstr(cap);
    if (s == nullptr || s == reinterpret_cast<char*>(-1) || takesString(s)) return std::nullopt;
    return std::string(s);
}

int num(const char* cap) { return cur_term == nullptr ? -1 : tigetnum(cap); }

bool flag(const char* cap) { return cur_term != nullptr && tigetflag(cap) > 0; }

std::string expand(const std::string& raw, int a, int b) {
    const char* s = tparm(const_cast<char*>(raw.c_str()), static_cast<long>(a), static_cast<long>(b), 0L, 0L, 0L,
                          0L, 0L, 0L, 0L);
    // Copied at once, because the next tparm call may reuse its buffer.
    return s == nullptr ? std::string() : std::string(s);
}

bool takesString(std::string_view raw) {
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '%' || ++i == raw.size()) continue;
        const char op = raw[i];
        if (op == 'l' || op == 's') return true;
        if (op == '\'') {
            i += 2;  // %'c': a character constant, whatever the character
        } else if (op == '{') {
            while (i < raw.size() && raw[i] != '}') ++i;
        } else if (op == 'p' || op == 'P' || op == 'g') {
            ++i;  // the parameter's number or the variable's name
        } else if (op == ':' || op == '#' || op == ' ' || op == '.' || std::isdigit(static_cast<unsigned char>(op))) {
            // %[[:]flags][width[.precision]][doxXs]
            while (i < raw.size() && std::string_view(":-+# .0123456789").find(raw[i]) != std::string_view::npos) ++i;
            if (i < raw.size() && raw[i] == 's') return true;
        }
    }
    return false;
}

}  // namespace plat::terminfo
