// What the module leaves in the host's process: a library has no business with how the
// process handles signals or crashes, which are the host's.
#include <csignal>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "checks/themes.hpp"
#include "helpers.hpp"

namespace callbookcheck {
namespace {

#if defined(_WIN32)

struct Handling {
    LPTOP_LEVEL_EXCEPTION_FILTER filter = nullptr;
    void (*signals[6])(int) = {};
};
constexpr int kSignals[] = {SIGINT, SIGILL, SIGFPE, SIGSEGV, SIGTERM, SIGABRT};
constexpr const char* kSignalNames[] = {"SIGINT",  "SIGILL",  "SIGFPE",
                                        "SIGSEGV", "SIGTERM", "SIGABRT"};

Handling currentHandling() {
    Handling handling;
    handling.filter = SetUnhandledExceptionFilter(nullptr);
    SetUnhandledExceptionFilter(handling.filter);
    for (int i = 0; i < 6; ++i) {
        handling.signals[i] = std::signal(kSignals[i], SIG_DFL);
        std::signal(kSignals[i], handling.signals[i]);
    }
    return handling;
}

// A change to how the process handles a crash, which hides the module's own faults and the
// host's; and one to the handling of any other signal, the host's to decide.
struct Change {
    std::string fault;
    std::string other;
};

Change changedHandling(const Handling& before, const Handling& after) {
    Change change;
    if (before.filter != after.filter)
        change.fault = "the unhandled-exception filter was replaced (SetUnhandledExceptionFilter)";
    for (int i = 0; i < 6; ++i) {
        if (before.signals[i] == after.signals[i]) continue;
        const bool fault = kSignals[i] != SIGINT && kSignals[i] != SIGTERM;
        std::string& said = fault ? change.fault : change.other;
        if (said.empty()) said = std::string("the handling of ") + kSignalNames[i] + " was changed";
    }
    return change;
}

#else

struct Handling {
    struct sigaction actions[NSIG];
};

Handling currentHandling() {
    Handling handling;
    std::memset(&handling, 0, sizeof handling);
    for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, nullptr, &handling.actions[sig]);
    return handling;
}

std::string handlerWord(const struct sigaction& action) {
    const bool info = (action.sa_flags & SA_SIGINFO) != 0;
    if (!info && action.sa_handler == SIG_DFL) return "the default";
    if (!info && action.sa_handler == SIG_IGN) return "ignored";
    return "a handler";
}

// A change to how the process handles a fault (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT,
// SIGTRAP, SIGSYS), which hides the module's own faults and the host's; and one to the
// handling of any other signal (SIGPIPE, say), the host's to decide.
struct Change {
    std::string fault;
    std::string other;
};

Change changedHandling(const Handling& before, const Handling& after) {
    Change change;
    for (int sig = 1; sig < NSIG; ++sig) {
        const struct sigaction& a = before.actions[sig];
        const struct sigaction& b = after.actions[sig];
        const bool info = (a.sa_flags & SA_SIGINFO) != 0;
        const bool same = a.sa_flags == b.sa_flags &&
                          (info ? a.sa_sigaction == b.sa_sigaction : a.sa_handler == b.sa_handler);
        if (same) continue;
        const bool fault = sig == SIGSEGV || sig == SIGBUS || sig == SIGILL || sig == SIGFPE ||
                           sig == SIGABRT || sig == SIGTRAP || sig == SIGSYS;
        std::string& said = fault ? change.fault : change.other;
        if (!said.empty()) continue;
        const char* name = sigabbrev_np(sig);
        said = "the handling of " +
               (name != nullptr ? "SIG" + std::string(name) : "signal " + std::to_string(sig)) +
               " went from " + handlerWord(a) + " to " + handlerWord(b) +
               (handlerWord(b) == "a handler" ? " of the module's" : "");
    }
    return change;
}

#endif

Outcome checkSignals(Subject& subject) {
    subject.release();
    const Handling before = currentHandling();
    subject.step("loading the module");
    if (subject.lookup() == nullptr) return fail(subject.loadError());
    const Settings& s = subject.settings();
    const std::string unknown = unknownCall(s);
    callbookhost::Pages buffer;
    if (!buffer.allocate(kLargeSize)) return fail("out of memory");
    subject.step("calls after loading");
    subject.call(s.context.c_str(), s.call.c_str(), buffer.data(), kLargeSize);
    subject.call(s.context.c_str(), unknown.c_str(), buffer.data(), kLargeSize);
    subject.call("", s.call.c_str(), buffer.data(), kLargeSize);
    const Change changed = changedHandling(before, currentHandling());
    if (!changed.fault.empty())
        return fail(changed.fault +
                    " by loading or calling the module; crashes are the host's to handle");
    if (!changed.other.empty())
        return note(changed.other + " by loading or calling the module (the host's to decide)");
    return pass("loading and calling the module leave the handling of signals as it was");
}

}  // namespace

const std::vector<Check>& processChecks() {
    static const std::vector<Check> checks = {
        {"signals",
         "loading and calling the module leave the process's signal and crash handling alone",
         checkSignals},
    };
    return checks;
}

}  // namespace callbookcheck
