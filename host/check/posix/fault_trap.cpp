/*
 * Turns a SIGSEGV or SIGBUS whose address describeInputFault recognises into a line on the report
 * descriptor and an exit with status 0, and leaves other faults to the handling that was there
 * before. installFaultTrap stores the descriptor before it registers the handler, because onFault
 * reads it from shared state.
 */
#include "fault_trap.hpp"

#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "inputs.hpp"

namespace callbookcheck {
namespace {

int reportFd = -1;
struct sigaction previousSegv, previousBus;

void onFault(int signal, siginfo_t* info, void*) {
    char line[kInputFaultLineRoom];
    const std::size_t length = describeInputFault(info->si_addr, line, sizeof line);
    if (length > 0) {
        const char* at = line;
        std::size_t left = length;
        while (left > 0) {
            const ssize_t wrote = write(reportFd, at, left);
            if (wrote <= 0) break;
            at += wrote;
            left -= static_cast<std::size_t>(wrote);
        }
        // Unlike exit, _exit runs no atexit handlers and flushes no stdio buffers, so it may be
        // called from a signal handler.
        _exit(0);
    }
    // Not an input: the handling there was before, for the fault to take its course when
    // the instruction runs again.
    sigaction(signal, signal == SIGBUS ? &previousBus : &previousSegv, nullptr);
}

}  // namespace

void installFaultTrap(std::uintptr_t report) {
    reportFd = static_cast<int>(report);
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_sigaction = onFault;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(SIGSEGV, &action, &previousSegv);
    sigaction(SIGBUS, &action, &previousBus);
}

}  // namespace callbookcheck
