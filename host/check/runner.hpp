// Running one check in a process of its own, so that a crash or a hang in the module is
// a result and not the end of the run: fork on POSIX systems; on Windows the program is
// started again for the one check.
#ifndef ORLIXCALLBOOK_CHECK_RUNNER_HPP
#define ORLIXCALLBOOK_CHECK_RUNNER_HPP

#include <string>

#include "checks.hpp"

namespace callbookcheck {

// Runs `check` in a child process and waits at most `timeoutSeconds` for it.
Outcome runIsolated(const Check& check, const Settings& settings, int timeoutSeconds);

// Runs `check` here, in this process.
Outcome runHere(const Check& check, const Settings& settings);

// The child's side on Windows (the hidden --run-check option): runs `check` and reports
// on standard output. Returns the exit status.
int runAsChild(const Check& check, const Settings& settings);

// Hex of each byte, and back: callsigns and contexts reach a restarted child this way,
// untouched by any code page.
std::string toHex(const std::string& bytes);
bool fromHex(const std::string& hex, std::string& bytes);

}  // namespace callbookcheck

#endif  // ORLIXCALLBOOK_CHECK_RUNNER_HPP
