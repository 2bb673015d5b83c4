/*
 * Turns failures into the DOS numbers a run ends with: system errors through a switch, device
 * errors added to 150.
 */
#include "elitepitch/errors.h"

#include <cerrno>

namespace elitepitch {

int dosErrorNumber(int errnum) {
    switch (errnum) {
    case ENOENT:
        return FileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return PathNotFound;
    case EMFILE:
    case ENFILE:
        return TooManyOpenFiles;
    case ENOMEM:
        return NotEnoughMemory;
    default:
        return AccessDenied;  // EACCES, EPERM, EROFS, EISDIR and any other refusal
    }
}

int errorNumber(const plat::PrinterStatus& status) {
    // A missing folder outranks errno: ENOENT alone would give 2, but here the result is 3.
    if (status.kind == plat::PrinterStatus::Kind::System)
        return status.folderMissing ? PathNotFound : dosErrorNumber(status.number);
    return DeviceErrorBase + status.number;
}

}  // namespace elitepitch
