/*
 * Sends a run's output while holding one error. The first failure stays in error_, screen and
 * printer then do nothing, and check reports it and throws RunEnded. Without a check right after a
 * statement, its failure is reported at a later one's location.
 */
#include "elitepitch/run.h"

#include <cerrno>
#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

#include "os/write_all.h"

namespace elitepitch {

namespace {

bool isDisk(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode));
}

// All the bytes to standard output, or the error number of the failure. A disk
// file that takes fewer bytes than asked is full.
int writeStdout(std::string_view bytes, bool disk) {
    const plat::WriteResult result = plat::writeAll(STDOUT_FILENO, bytes);
    if (result.ok()) return 0;
    // Tested before EBADF, so any failed write to a disk file gives 101.
    if (disk) return DiskWriteError;
    if (result.error == EBADF) return InvalidHandle;
    return DeviceErrorBase + static_cast<int>(plat::DeviceError::WriteFault);
}

}  // namespace

std::string report(int number, Location at) {
    char text[64];
    std::snprintf(text, sizeof text, "Runtime error %03d at %04X:%04X.\r\n", number, at.segment, at.offset);
    return text;
}

Run::Run(int pendingError) : error_(pendingError), screenIsDisk_(isDisk(STDOUT_FILENO)) {}

void Run::screen(std::string_view bytes) {
    if (error_ == 0) error_ = writeStdout(bytes, screenIsDisk_);
}

void Run::printer(plat::PrinterPort& port, std::string_view bytes) {
    if (error_ != 0) return;
    auto status = port.write(bytes);
    // Closing can fail too, so its status counts as the statement's result.
    if (status.ok()) status = port.close();
    if (!status.ok()) error_ = errorNumber(status);
}

void Run::check(Location at) {
    if (error_ == 0) return;
    // The result is dropped: the run ends with error_ even if the report cannot be written.
    writeStdout(report(error_, at), screenIsDisk_);
    throw RunEnded{error_};
}

}  // namespace elitepitch
