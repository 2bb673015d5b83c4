#pragma once
#include "printer/status.h"

namespace elitepitch {

// The error numbers a run ends with, as the DOS run-time numbered them.
constexpr int FileNotFound = 2;
constexpr int PathNotFound = 3;
constexpr int TooManyOpenFiles = 4;
constexpr int AccessDenied = 5;
constexpr int InvalidHandle = 6;
constexpr int NotEnoughMemory = 8;
constexpr int DiskWriteError = 101;
constexpr int DeviceErrorBase = 150;  // plus the device-error number

// The DOS error number for a call the system refused with this errno.
int dosErrorNumber(int errnum);
// The error number a printer failure ends the run with.
int errorNumber(const plat::PrinterStatus& status);

}  // namespace elitepitch
