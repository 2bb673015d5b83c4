#pragma once
// Every way out of the process: an ending signal, std::terminate, memory
// running out. Whatever must not be left behind (the terminal's modes, the
// temporary file of a save, a running printer command) registers a hook, and
// each way out runs the hooks before the process goes.
#include <csignal>
#include <string>

namespace plat {

// Blocks every catchable signal for the life of the object, so that a
// handler never finds state half changed.
class SignalsHeld {
public:
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t saved_;
};

namespace waysOut {

// Must be async-signal-safe and harmless to run twice.
using Hook = void (*)() noexcept;

// Adds a hook; the same one twice counts once. Hooks run in the order added.
void addHook(Hook hook);
// Runs the hooks now; async-signal-safe.
void runHooks() noexcept;

// From a handler of sig: sig's default action now, as if nobody caught it
// (the process ends or stops there). Returns when the action lets the
// process go on, with sig's handler reset to the default. Async-signal-safe.
void takeDefaultAction(int sig) noexcept;

// From now on each signal whose default action ends the process (unless it
// was ignored when the program started) runs the hooks and then ends the
// process by the same signal, so that its exit status is the true one;
// std::terminate runs them before it aborts. Once is enough.
void catchEndings();
// The signals catchEndings handles, for the masks of other handlers.
const sigset_t& endingSignals();

// From now on the break keys' signals (SIGINT, SIGQUIT) run the hooks and
// exit with status instead; ignored ones stay ignored.
void breaksExitWith(int status);

// From now on an allocation that cannot be met runs the hooks, writes report
// on standard error and ends the process with status.
void endOnOutOfMemory(std::string report, int status);

// Failed writes come back as errors (EPIPE, EFBIG) instead of the signals
// SIGPIPE and SIGXFSZ.
void writeFailuresAreErrors();
// The signals a program this one starts gets back at their defaults: the two
// above, which an ignoring parent would otherwise pass on.
const sigset_t& defaultInStartedPrograms();

}  // namespace waysOut
}  // namespace plat
