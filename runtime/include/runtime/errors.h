#pragma once
#include <stdexcept>
#include <string>

#include "printer/status.h"

namespace rt {

// Error numbers in the style of the classic BASIC runtime.
namespace err {
constexpr int IllegalFunctionCall = 5;
constexpr int OutOfMemory = 7;
constexpr int StringTooLong = 15;
constexpr int DeviceTimeout = 24;
constexpr int DeviceFault = 25;
constexpr int OutOfPaper = 27;
constexpr int InternalError = 51;
constexpr int BadFileNumber = 52;
constexpr int FileNotFound = 53;
constexpr int DeviceIOError = 57;
constexpr int DiskFull = 61;
constexpr int InputPastEnd = 62;
constexpr int BadFileName = 64;
constexpr int TooManyFiles = 67;
constexpr int DeviceUnavailable = 68;
constexpr int PermissionDenied = 70;
constexpr int PathFileAccessError = 75;
constexpr int PathNotFound = 76;
}  // namespace err

// A failed run-time service: what failed and on which file or device, with its number.
class RuntimeError : public std::runtime_error {
public:
    RuntimeError(int number, const std::string& message)
        : std::runtime_error(message), number_(number) {}
    int number() const { return number_; }

private:
    int number_;
};

// A failure the run cannot go on from: the keyboard gives no more keys, or the
// launcher cannot start. The menu lets it through and the program ends with it.
class FatalError : public RuntimeError {
public:
    using RuntimeError::RuntimeError;
};

// How a call the system refused with an errno is reported, from the one
// table of errno values (errors.cpp):
//   53 file not found; 76 path not found; 75 path/file access error (permission refused, a
//   directory or other non-regular file, too many symbolic links, busy); 70 permission denied
//   (read-only file system, the write-protected disk); 64 bad file name (too long, not valid in
//   the file system's encoding); 67 too many files open; 61 disk full; 7 out of memory;
//   57 device I/O error for anything else.
struct SystemErrorReport {
    // What the message holds after its words: the name; the name and the
    // system's text in brackets; what was being done, the name and the
    // system's text ("opening X: why").
    enum class Shape { Name, NameAndWhy, DoingNameAndWhy };
    int number;
    const char* words;  // "File not found: "
    Shape shape;
};
const SystemErrorReport& systemErrorReport(int errnum);
// Its number alone.
int errorNumberFor(int errnum);

// The error number a printer failure is reported with; a printer that is not
// ready when opened is unavailable, one that stops being ready timed out.
int printerErrorNumber(const plat::PrinterStatus& status, bool opening);

}  // namespace rt
