// The file helpers, and those that report a failure to GoogleTest: the
// current folder for a test, whole-file writes, scripts, sockets.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "support/file_helpers.h"

namespace testing_support {

// The test's current folder changed for the life of the object.
class CurrentDir {
public:
    explicit CurrentDir(const std::filesystem::path& dir) : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~CurrentDir() {
        std::error_code ec;
        std::filesystem::current_path(previous_, ec);
        if (ec) ADD_FAILURE() << "cannot go back to " << previous_ << ": " << ec.message();
    }
    CurrentDir(const CurrentDir&) = delete;
    CurrentDir& operator=(const CurrentDir&) = delete;

private:
    std::filesystem::path previous_;
};

// Replaces the file's contents with bytes; a failed write fails the test.
inline void writeFile(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary);
    out << bytes;
    out.close();
    if (!out) ADD_FAILURE() << "cannot write " << p;
}

// An executable shell script, for printer commands and program stand-ins.
inline std::filesystem::path writeScript(const std::filesystem::path& p, const std::string& body) {
    writeFile(p, "#!/bin/sh\n" + body);
    std::filesystem::permissions(p, std::filesystem::perms::owner_all);
    return p;
}

// A Unix socket bound at a path, for as long as the object lives: a file
// that cannot be opened like one.
class SocketFile {
public:
    explicit SocketFile(const std::filesystem::path& p) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        p.string().copy(addr.sun_path, sizeof addr.sun_path - 1);
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
            ADD_FAILURE() << "cannot bind a socket at " << p;
    }
    ~SocketFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    SocketFile(const SocketFile&) = delete;
    SocketFile& operator=(const SocketFile&) = delete;

private:
    int fd_;
};

}  // namespace testing_support
