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

std::string changedHandling(const Handling& before, const Handling& after) {
    if (before.filter != after.filter)
        return "the unhandled-exception filter was replaced (SetUnhandledExceptionFilter)";
    for (int i = 0; i < 6; ++i)
        if (before.signals[i] != after.signals[i])
            return std::string("the handling of ") + kSignalNames[i] + " was changed";
    return {};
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

std::string changedHandling(const Handling& before, const Handling& after) {
    for (int sig = 1; sig < NSIG; ++sig) {
        const struct sigaction& a = before.actions[sig];
        const struct sigaction& b = after.actions[sig];
        const bool info = (a.sa_flags & SA_SIGINFO) != 0;
        const bool same = a.sa_flags == b.sa_flags &&
                          (info ? a.sa_sigaction == b.sa_sigaction : a.sa_handler == b.sa_handler);
        if (same) continue;
        const char* name = sigabbrev_np(sig);
        return "the handling of " +
               (name != nullptr ? "SIG" + std::string(name) : "signal " + std::to_string(sig)) +
               " went from " + handlerWord(a) + " to " + handlerWord(b) +
               (handlerWord(b) == "a handler" ? " of the module's" : "");
    }
    return {};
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
    const std::string changed = changedHandling(before, currentHandling());
    if (!changed.empty())
        return fail(changed +
                    " by loading or calling the module; signals and crashes are the "
                    "host's to handle");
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
