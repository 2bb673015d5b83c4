#include "file_errors.h"

#include <cerrno>
#include <climits>
#include <cstring>

#include <sys/stat.h>

#include "runtime/names.h"
#include "text/safe_text.h"

namespace rt::files {

using plat::SafeFor;
using plat::safeText;

RuntimeError fileError(int error, Doing doing, std::string_view name) {
    const std::string file = safeText(name, SafeFor::ErrorMessage);
    const std::string why = std::string(" (") + std::strerror(error) + ")";
    const int number = error == EINVAL && doing == Doing::Opening ? err::BadFileName : errorNumberFor(error);
    switch (number) {
    case err::FileNotFound: return {number, "File not found: " + file};
    case err::PathNotFound: return {number, "Path not found: " + file};
    case err::PathFileAccessError: return {number, "Path/File access error: " + file + why};
    case err::PermissionDenied: return {number, "Permission denied: " + file + why};
    case err::BadFileName: return {number, "Bad file name: " + file + why};
    case err::TooManyFiles: return {number, "Too many files open: " + file + why};
    case err::DiskFull: return {number, "Disk full writing " + file + why};
    case err::OutOfMemory: return {number, "Out of memory: " + file};
    default: break;
    }
    const char* verb = doing == Doing::Opening ? "opening " : doing == Doing::Reading ? "reading " : "writing ";
    return {number, "Device I/O error " + std::string(verb) + file + ": " + std::strerror(error)};
}

RuntimeError notRegular(std::string_view name) {
    return {err::PathFileAccessError,
            "Path/File access error: " + safeText(name, SafeFor::ErrorMessage) + " (not a regular file)"};
}

void checkName(const std::string& name) {
    if (name.empty()) throw RuntimeError(err::BadFileName, "Bad file name: empty name");
    if (name.find('\0') != std::string::npos)
        throw RuntimeError(err::BadFileName, "Bad file name: " + safeText(name, SafeFor::ErrorMessage) + " (NUL byte)");
    std::size_t start = 0;
    for (std::size_t slash; (slash = name.find_first_of("/\\", start)) != std::string::npos; start = slash + 1) {
        if (slash - start > NAME_MAX) throw fileError(ENAMETOOLONG, Doing::Opening, name);
    }
    if (name.size() - start > NAME_MAX || name.size() >= PATH_MAX)
        throw fileError(ENAMETOOLONG, Doing::Opening, name);
}

int openingError(int error, const std::string& path) {
    if (error != ENOENT) return error;
    const std::string directory = splitPath(path).directory;
    if (directory.empty()) return error;
    struct stat st;
    if (::stat(directory.c_str(), &st) != 0) return (errno == ENOENT || errno == ENOTDIR) ? ENOTDIR : error;
    return S_ISDIR(st.st_mode) ? error : ENOTDIR;
}

}  // namespace rt::files
