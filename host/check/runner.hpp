// Running one check in a process of its own, so that a crash or a hang in the module is
// a result and not the end of the run: forked on POSIX systems (posix/runner.cpp); on
// Windows the program is started again for the one check (win/runner.cpp). Either way
// the platform's runner only says how the child ended; the verdict is one for both.
#ifndef ORLIXCALLBOOK_CHECK_RUNNER_HPP
#define ORLIXCALLBOOK_CHECK_RUNNER_HPP

#include <cstdint>
#include <string>

#include "framework.hpp"

namespace callbookcheck {

// How a child ended, and what it reported before.
struct ChildEnd {
    enum class How { Exited, Signalled, Crashed, TimedOut, NotStarted };
    How how = How::NotStarted;
    unsigned long code = 0;  // exit status, signal number or exception code
    std::string report;
    std::string error;  // why it could not be started
};

// Runs `check` in a child process and waits at most `settings.timeout` seconds for it.
ChildEnd runInChild(const Check& check, const Settings& settings);

// The outcome of the check from how its child ended.
Outcome verdict(const Check& check, const ChildEnd& end, int timeoutSeconds);

inline Outcome runIsolated(const Check& check, const Settings& settings) {
    return verdict(check, runInChild(check, settings), settings.timeout);
}

// Runs `check` here, in this process.
Outcome runHere(const Check& check, const Settings& settings);

#if defined(_WIN32)
// The child's side on Windows: runs `check` and reports on `reportHandle`. Returns the
// exit status.
int runAsChild(const Check& check, const Settings& settings, std::uintptr_t reportHandle);
#endif

}  // namespace callbookcheck

#endif  // ORLIXCALLBOOK_CHECK_RUNNER_HPP
