#include "runtime/errors.h"

#include <cerrno>

namespace rt {

int errorNumberFor(int errnum) {
    switch (errnum) {
    case ENOENT:
        return err::FileNotFound;
    case ENOTDIR:
        return err::PathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ELOOP:
    case ETXTBSY:
    case EBUSY:
        return err::PathFileAccessError;
    case EROFS:
        return err::PermissionDenied;
    case ENAMETOOLONG:
    case EILSEQ:
        return err::BadFileName;
    case EMFILE:
    case ENFILE:
        return err::TooManyFiles;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return err::DiskFull;
    case ENOMEM:
        return err::OutOfMemory;
    default:
        return err::DeviceIOError;
    }
}

int printerErrorNumber(const plat::PrinterStatus& status, bool opening) {
    if (status.kind != plat::PrinterStatus::Kind::Device) return err::DeviceIOError;
    switch (static_cast<plat::DeviceError>(status.number)) {
    case plat::DeviceError::NotReady: return opening ? err::DeviceUnavailable : err::DeviceTimeout;
    case plat::DeviceError::OutOfPaper: return err::OutOfPaper;
    case plat::DeviceError::WriteFault: return err::DeviceFault;
    case plat::DeviceError::GeneralFailure: break;
    }
    return err::DeviceIOError;
}

}  // namespace rt
