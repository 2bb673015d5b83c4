/*
 * Runs registered hooks before the process ends by a signal, std::terminate or lack of memory,
 * then lets it end. The hooks sit in a fixed table that addHook fills and each handler walks
 * through runHooks; catchEndings installs the signal and terminate handlers once, endOnOutOfMemory
 * the new handler. The set of ending signals is settled at its first use and then kept, so a
 * signal must be ignored before that, as by writeFailuresAreErrors, to be left out.
 */
#include "os/ways_out.h"

#include <atomic>
#include <cstdlib>
#include <exception>
#include <new>

#include <unistd.h>

#include "os/write_all.h"

namespace plat {

// Blocks signals for the calling thread alone and keeps the mask it found, so holds can nest but
// must be released on the same thread.
SignalsHeld::SignalsHeld() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &saved_);
}

SignalsHeld::~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }

namespace waysOut {

namespace {

constexpr int MaxHooks = 8;
std::atomic<Hook> hooks_[MaxHooks];
// Hooks are loaded inside signal handlers, where waiting for a lock held by the interrupted code
// would never end.
static_assert(std::atomic<Hook>::is_always_lock_free);

sigset_t ending_;
bool endingKnown_ = false;
int breakStatus_ = -1;  // -1: the break keys end the process like any ending signal

std::string outOfMemoryReport_;
int outOfMemoryStatus_ = 1;
std::terminate_handler earlierTerminate_ = nullptr;

// Room to run a handler when the stack itself has overflowed.
alignas(16) char alternateStack_[64 * 1024];

bool wasIgnored(int sig) {
    struct sigaction current {};
    return sigaction(sig, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

// The signals whose default action ends the process, and which are not
// ignored (by whoever started the program, or as writeFailuresAreErrors
// does); taken once, before any is caught.
void collectEndingSignals() {
    if (endingKnown_) return;
    endingKnown_ = true;
    sigemptyset(&ending_);
    for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGUSR1, SIGSEGV,
                    SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF,
                    SIGIO, SIGPWR, SIGSYS})
        if (!wasIgnored(sig)) sigaddset(&ending_, sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig)
        if (!wasIgnored(sig)) sigaddset(&ending_, sig);
}

void onEnding(int sig) {
    runHooks();
    if (breakStatus_ >= 0 && (sig == SIGINT || sig == SIGQUIT)) _exit(breakStatus_);
    takeDefaultAction(sig);  // ends the process here
}

void catchSignal(int sig) {
    struct sigaction sa {};
    sa.sa_handler = onEnding;
    // Other ending signals wait while the hooks run, so their handlers do not cut in on this
    // thread.
    sa.sa_mask = ending_;
    sa.sa_flags = SA_RESTART | SA_ONSTACK;
    sigaction(sig, &sa, nullptr);
}

[[noreturn]] void onTerminate() {
    runHooks();
    if (earlierTerminate_) earlierTerminate_();
    // This raises SIGABRT, which onEnding catches once catchEndings has claimed it, so a hook must
    // bear being run twice.
    std::abort();
}

// Returning would make operator new try again, so this exits; the report was built beforehand to
// need no allocation here.
void onOutOfMemory() {
    runHooks();
    writeAll(STDERR_FILENO, outOfMemoryReport_);
    _exit(outOfMemoryStatus_);
}

}  // namespace

// A hook already in the table is not added twice; when every slot holds another hook, the call
// adds nothing.
void addHook(Hook hook) {
    for (auto& slot : hooks_) {
        Hook none = nullptr;
        if (slot.load() == hook || slot.compare_exchange_strong(none, hook)) return;
    }
}

void runHooks() noexcept {
    for (auto& slot : hooks_)
        if (const Hook hook = slot.load()) hook();
}

// The process dies of the signal itself, so its parent sees that signal rather than an exit
// status.
void takeDefaultAction(int sig) noexcept {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    raise(sig);
    // Blocked while its handler runs: let it through now.
    sigset_t just;
    sigemptyset(&just);
    sigaddset(&just, sig);
    pthread_sigmask(SIG_UNBLOCK, &just, nullptr);
}

void catchEndings() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    stack_t stack{};
    stack.ss_sp = alternateStack_;
    stack.ss_size = sizeof alternateStack_;
    // An alternate stack belongs to the calling thread alone.
    sigaltstack(&stack, nullptr);
    collectEndingSignals();
    for (int sig = 1; sig <= SIGRTMAX; ++sig)
        if (sigismember(&ending_, sig) == 1) catchSignal(sig);
    earlierTerminate_ = std::set_terminate(onTerminate);
}

const sigset_t& endingSignals() {
    collectEndingSignals();
    return ending_;
}

void breaksExitWith(int status) {
    breakStatus_ = status;
    catchEndings();
}

void endOnOutOfMemory(std::string report, int status) {
    outOfMemoryReport_ = std::move(report);
    outOfMemoryStatus_ = status;
    std::set_new_handler(onOutOfMemory);
}

void writeFailuresAreErrors() {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

// Ignored signals stay ignored across exec, so a started program would inherit what
// writeFailuresAreErrors set.
const sigset_t& defaultInStartedPrograms() {
    static const sigset_t set = [] {
        sigset_t s;
        sigemptyset(&s);
        sigaddset(&s, SIGPIPE);
        sigaddset(&s, SIGXFSZ);
        return s;
    }();
    return set;
}

}  // namespace waysOut
}  // namespace plat
