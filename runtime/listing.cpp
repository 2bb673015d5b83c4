/*
 * Lists the regular files of one directory that match a DOS pattern, by reading the directory
 * once, testing each name and then sorting.
 */
#include <algorithm>
#include <cerrno>

#include <dirent.h>
#include <sys/stat.h>

#include "file_errors.h"
#include "runtime/files.h"
#include "runtime/names.h"

namespace rt {

using files::Doing;
using files::fileError;

std::vector<std::string> matchingNames(std::string_view pattern, const std::string& directory) {
    const PathParts parts = splitPath(withSlashes(pattern));
    std::string where = directory.empty() ? "." : directory;
    // "SUB\*.DTA" with directory "." reads "./SUB" for "*.DTA"; a pattern that starts at the root
    // leaves directory out.
    if (!parts.directory.empty())
        where = parts.directory.front() == '/' ? parts.directory : joinPath(where, parts.directory);
    const std::string wanted = parts.last.empty() ? "*" : parts.last;

    DIR* dir = ::opendir(findIgnoringCase(where).c_str());
    if (!dir) throw fileError(errno == ENOENT ? ENOTDIR : errno, Doing::Reading, where);
    std::vector<std::string> names;
    for (;;) {
        // readdir returns null both at the end and on failure; only errno tells them apart.
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) break;
        const std::string_view candidate = entry->d_name;
        if (candidate == "." || candidate == ".." || !wildcardMatch(wanted, candidate)) continue;
        struct stat st;
        // Flags of 0 follow links; a dangling one fails here and is left out.
        if (::fstatat(::dirfd(dir), entry->d_name, &st, 0) == 0 && S_ISREG(st.st_mode))
            names.emplace_back(candidate);
    }
    const int error = errno;
    ::closedir(dir);
    if (error != 0) throw fileError(error, Doing::Reading, where);
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return nameLess(a, b); });
    return names;
}

}  // namespace rt
