/*
 * Builds the errors thrown for file operations and checks names before they are used. fileError()
 * takes the number, the first words and the layout from systemErrorReport(), then adds the name
 * with NUL bytes made visible. checkName() throws through it for names that are too long, and
 * openingError() refines an errno before it is reported.
 */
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
    // At an open, a name the file system calls invalid is a bad name, as one
    // not valid in its encoding is.
    const SystemErrorReport& report = systemErrorReport(error == EINVAL && doing == Doing::Opening ? EILSEQ : error);
    // Only the lookup sees EILSEQ in place of EINVAL; strerror() below still describes the real
    // error. EIO while reading A.TXT gives "Device I/O error reading A.TXT: " and the system's
    // words.
    std::string message = report.words;
    if (report.shape == SystemErrorReport::Shape::DoingNameAndWhy)
        message += doing == Doing::Opening ? "opening " : doing == Doing::Reading ? "reading " : "writing ";
    message += safeText(name, SafeFor::ErrorMessage);
    switch (report.shape) {
    case SystemErrorReport::Shape::Name: break;
    case SystemErrorReport::Shape::NameAndWhy: message += std::string(" (") + std::strerror(error) + ")"; break;
    case SystemErrorReport::Shape::DoingNameAndWhy: message += std::string(": ") + std::strerror(error); break;
    }
    return {report.number, message};
}

RuntimeError notRegular(std::string_view name) {
    return {err::PathFileAccessError,
            "Path/File access error: " + safeText(name, SafeFor::ErrorMessage) + " (not a regular file)"};
}

RuntimeError inUse(std::string_view name) {
    return {err::PermissionDenied,
            "Permission denied: " + safeText(name, SafeFor::ErrorMessage) + " (in use by another program)"};
}

void checkName(const std::string& name) {
    if (name.empty()) throw RuntimeError(err::BadFileName, "Bad file name: empty name");
    if (name.find('\0') != std::string::npos)
        throw RuntimeError(err::BadFileName, "Bad file name: " + safeText(name, SafeFor::ErrorMessage) + " (NUL byte)");
    // Both separators divide the name, and each part may have at most NAME_MAX bytes. PATH_MAX
    // counts the ending NUL, so the whole name must stay below it.
    std::size_t start = 0;
    for (std::size_t slash; (slash = name.find_first_of("/\\", start)) != std::string::npos; start = slash + 1) {
        if (slash - start > NAME_MAX) throw fileError(ENAMETOOLONG, Doing::Opening, name);
    }
    if (name.size() - start > NAME_MAX || name.size() >= PATH_MAX)
        throw fileError(ENAMETOOLONG, Doing::Opening, name);
}

// For docs/a.txt without docs, stat() fails and ENOENT becomes ENOTDIR, which is number 76 instead
// of 53. The error comes in as a parameter because stat() may overwrite errno.
int openingError(int error, const std::string& path) {
    if (error != ENOENT) return error;
    const std::string directory = splitPath(path).directory;
    if (directory.empty()) return error;
    struct stat st;
    if (::stat(directory.c_str(), &st) != 0) return (errno == ENOENT || errno == ENOTDIR) ? ENOTDIR : error;
    return S_ISDIR(st.st_mode) ? error : ENOTDIR;
}

}  // namespace rt::files
