/*
 * Turns the way a check's child process ended, together with the report it sent, into one Outcome,
 * and can also run a check in the current process with no child at all. The order of the tests in
 * verdict matters: a child that did not start comes first, then an input fault, a timeout and a
 * clean end, and whatever is left counts as a crash.
 */
#include <cstdio>

#include "child_protocol.hpp"
#include "helpers.hpp"
#include "runner.hpp"

namespace callbookcheck {

Outcome verdict(const Check& check, const ChildEnd& end, int timeoutSeconds) {
    const Report report = parseReport(end.report);
    const std::string during = report.lastStep.empty() ? "" : " (" + report.lastStep + ")";
    using How = ChildEnd::How;
    if (end.how == How::NotStarted) return {Status::Fail, end.error};
    // Tested before the exit status, because the Windows fault trap ends the child with status 0
    // once it has written its line.
    if (report.inputFault) {
        const std::string which = "the " + report.inputKind + " " + quoted(report.inputText);
        return {Status::Fail, report.inputWritten
                                  ? "the module wrote into " + which +
                                        " it was given, which a host may keep in read-only memory" +
                                        during
                                  : "the module read past the NUL of " + which + during};
    }
    if (end.how == How::TimedOut)
        return {Status::Fail, "timed out after " + std::to_string(timeoutSeconds) + " s" + during};
    // Status 0 alone is not enough: a child that exits with 0 before its report has ended falls
    // through and is reported as crashed with "exit status 0".
    if (end.how == How::Exited && end.code == 0 && report.ended) return report.outcome;
    char what[48];
    if (end.how == How::Signalled)
        std::snprintf(what, sizeof what, "signal %lu", end.code);
    else if (end.how == How::Crashed)
        std::snprintf(what, sizeof what, "exception 0x%08lX", end.code);
    else
        std::snprintf(what, sizeof what, "exit status %lu", end.code);
    // A check that ended and then the process went down: a thread of the module's, most
    // likely, at whatever step the checker was at.
    const std::string after = report.ended ? " after the check ended" : "";
    // crashIsNote softens this case only; input faults and timeouts above are failures whatever it
    // says.
    return {check.crashIsNote ? Status::Note : Status::Fail,
            std::string("crashed") + after + ": " + what + during};
}

Outcome runHere(const Check& check, const Settings& settings) {
    Subject subject(settings, nullptr);
    return runCheck(check, subject);
}

}  // namespace callbookcheck
