#pragma once
#include <string>

namespace plat {

// The device-error numbers DOS gave for a printer.
enum class DeviceError : int { NotReady = 2, OutOfPaper = 9, WriteFault = 10, GeneralFailure = 12 };

// What a printer operation came to: done, refused by the system (an errno
// value), or a device error. The message says why; the port's messages
// start with the printer's name.
struct PrinterStatus {
    enum class Kind { Ok, System, Device };
    Kind kind = Kind::Ok;
    int number = 0;  // System: errno; Device: the DeviceError number
    std::string message;
    bool folderMissing = false;  // System ENOENT: a folder on the printer's path is missing, not the printer

    bool ok() const { return kind == Kind::Ok; }
    static PrinterStatus success() { return {}; }
    static PrinterStatus system(int errnum, std::string message);
    // "out of paper (why)" and the like.
    static PrinterStatus device(DeviceError error, const std::string& why);
};

// The device error a failed printer write with this errno stands for.
DeviceError deviceErrorFor(int errnum);

}  // namespace plat
