#pragma once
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

// Another program could not be started in place of this one.
class StartFailed : public std::runtime_error {
public:
    StartFailed(const std::string& program, int error);
    const std::string& program() const { return program_; }
    int error() const { return error_; }

private:
    std::string program_;
    int error_;
};

}  // namespace plat
