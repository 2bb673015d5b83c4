#pragma once
#include <cstring>
#include <stdexcept>
#include <string>

namespace plat {

// The keyboard will give no more keys: its input ended or the terminal hung up.
class KeyboardEnded : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The terminal could not be written to.
class TerminalFailed : public std::runtime_error {
public:
    TerminalFailed(const std::string& what, int error) : std::runtime_error(what), error_(error) {}
    int error() const { return error_; }

private:
    int error_;
};

// The program to start in place of this one is nowhere on PATH.
class ProgramNotFound : public std::runtime_error {
public:
    explicit ProgramNotFound(const std::string& program)
        : std::runtime_error(program + " not found") {}
};

// Another program was found but could not be started in place of this one.
class StartFailed : public std::runtime_error {
public:
    StartFailed(const std::string& program, int error)
        : std::runtime_error("cannot start " + program + ": " + std::strerror(error)),
          program_(program),
          error_(error) {}
    const std::string& program() const { return program_; }
    int error() const { return error_; }

private:
    std::string program_;
    int error_;
};

}  // namespace plat
