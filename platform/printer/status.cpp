/*
 * Builds the statuses of failed printer steps and sorts errno values into device errors. Both
 * kinds share one number field, an errno value for System and a DeviceError for Device, so the
 * kind must be known before the number is read.
 */
#include "printer/status.h"

#include <cerrno>
#include <utility>

namespace plat {

namespace {

const char* deviceErrorText(DeviceError error) {
    switch (error) {
    case DeviceError::NotReady: return "not ready";
    case DeviceError::OutOfPaper: return "out of paper";
    case DeviceError::WriteFault: return "write fault";
    case DeviceError::GeneralFailure: break;
    }
    return "general failure";
}

}  // namespace

PrinterStatus PrinterStatus::system(int errnum, std::string message) {
    return {Kind::System, errnum, std::move(message)};
}

PrinterStatus PrinterStatus::device(DeviceError error, const std::string& why) {
    // NotReady with "lpstat was ended" reads "not ready (lpstat was ended)".
    return {Kind::Device, static_cast<int>(error), std::string(deviceErrorText(error)) + " (" + why + ")"};
}

DeviceError deviceErrorFor(int errnum) {
    switch (errnum) {
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
        // No room left, too large a file or a used-up quota counts as paper running out.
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
