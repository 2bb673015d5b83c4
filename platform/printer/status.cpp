#include <cerrno>

#include "printer/port.h"

namespace plat {

PrinterStatus PrinterStatus::system(int errnum, std::string message) {
    return {Kind::System, errnum, std::move(message)};
}

PrinterStatus PrinterStatus::device(DeviceError error, std::string message) {
    return {Kind::Device, static_cast<int>(error), std::move(message)};
}

DeviceError deviceErrorFor(int errnum) {
    switch (errnum) {
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
        return DeviceError::OutOfPaper;
    case EIO:
    case EPIPE:
    case ECONNRESET:
        return DeviceError::WriteFault;
    case ENODEV:
    case ENXIO:
    case EBUSY:
    case ETIMEDOUT:
        return DeviceError::NotReady;
    default:
        return DeviceError::GeneralFailure;
    }
}

}  // namespace plat
