/*
 * Looks up terminal capabilities in libtinfo's current entry, which load replaces and the lookups
 * share, so load comes first.
 */
#include "terminfo.h"

#include <term.h>

namespace plat::terminfo {

Loaded load(const char* term) {
    if (cur_term != nullptr) del_curterm(cur_term);
    int error = 0;
    // No terminal to ask about its size: the entry alone is wanted.
    if (setupterm(term, -1, &error) == 0) return Loaded::Entry;
    return error == 1 ? Loaded::HardCopy : Loaded::None;
}

std::optional<std::string> str(const char* cap) {
    if (cur_term == nullptr) return std::nullopt;
    const char* s = tigetstr(cap);
    // tigetstr returns null for an absent capability and -1 cast to a pointer for a name that is
    // not a string capability.
    if (s == nullptr || s == reinterpret_cast<char*>(-1)) return std::nullopt;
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

}  // namespace plat::terminfo
