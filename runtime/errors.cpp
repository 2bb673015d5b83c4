/*
 * Turns errno values and printer states into the numbers of the err namespace. systemErrorReport()
 * searches a constant table and falls back to a device error, so a lookup has a result for any
 * errno; errorNumberFor() takes just the number from it. Printer states are mapped apart from the
 * table.
 */
#include "runtime/errors.h"

#include <cerrno>

namespace rt {

namespace {

using Shape = SystemErrorReport::Shape;

// The errno values each report stands for, 0 ending the list.
struct Row {
    // The longest row holds six values, so the last element stays zero and ends the list in every
    // row.
    int errnums[7];
    SystemErrorReport report;
};
const Row Table[] = {
    {{ENOENT}, {err::FileNotFound, "File not found: ", Shape::Name}},
    {{ENOTDIR}, {err::PathNotFound, "Path not found: ", Shape::Name}},
    {{EACCES, EPERM, EISDIR, ELOOP, ETXTBSY, EBUSY},
     {err::PathFileAccessError, "Path/File access error: ", Shape::NameAndWhy}},
    {{EROFS}, {err::PermissionDenied, "Permission denied: ", Shape::NameAndWhy}},
    {{ENAMETOOLONG, EILSEQ}, {err::BadFileName, "Bad file name: ", Shape::NameAndWhy}},
    {{EMFILE, ENFILE}, {err::TooManyFiles, "Too many files open: ", Shape::NameAndWhy}},
    {{ENOSPC, EDQUOT, EFBIG}, {err::DiskFull, "Disk full writing ", Shape::NameAndWhy}},
    {{ENOMEM}, {err::OutOfMemory, "Out of memory: ", Shape::Name}},
};
const SystemErrorReport AnyOther{err::DeviceIOError, "Device I/O error ", Shape::DoingNameAndWhy};

}  // namespace

// The reference is to a constant with static lifetime, so callers may keep it. An errnum of 0 gets
// AnyOther, because the zero that ends a row is tested before the match.
const SystemErrorReport& systemErrorReport(int errnum) {
    for (const Row& row : Table)
        for (const int e : row.errnums) {
            if (e == 0) break;
            if (e == errnum) return row.report;
        }
    return AnyOther;
}

int errorNumberFor(int errnum) { return systemErrorReport(errnum).number; }

int printerErrorNumber(const plat::PrinterStatus& status, bool opening) {
    if (status.kind != plat::PrinterStatus::Kind::Device) return err::DeviceIOError;
    switch (static_cast<plat::DeviceError>(status.number)) {
    // The same state has two numbers: 68 while the printer is being opened, 24 otherwise.
    case plat::DeviceError::NotReady: return opening ? err::DeviceUnavailable : err::DeviceTimeout;
    case plat::DeviceError::OutOfPaper: return err::OutOfPaper;
    case plat::DeviceError::WriteFault: return err::DeviceFault;
    case plat::DeviceError::GeneralFailure: break;
    }
    return err::DeviceIOError;
}

}  // namespace rt
