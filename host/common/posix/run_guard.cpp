// The POSIX side of the run guard: atexit and at_quick_exit, sigaction on the signals that
// end a process, unlink and _exit.
#include "run_guard.hpp"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace callbookhost {
namespace platform {
namespace {

void (*onFatal)() = nullptr;

constexpr int kFatalSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGPIPE,
                                 SIGALRM, SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,
                                 SIGABRT, SIGXCPU, SIGXFSZ, SIGUSR1, SIGUSR2};

void handleFatal(int signal) {
    const int saved = errno;
    if (onFatal != nullptr) onFatal();
    errno = saved;
    // SA_RESETHAND put the default action back: raised again, the signal ends the process
    // as it would have (a fault comes back by itself once the handler returns).
    raise(signal);
}

}  // namespace

void callAtExit(const char*, void (*onExit)()) {
    std::atexit(onExit);
    std::at_quick_exit(onExit);
}

void removeOnFatalEvents(void (*remove)()) {
    onFatal = remove;
    for (int signal : kFatalSignals) {
        struct sigaction old;
        if (sigaction(signal, nullptr, &old) != 0) continue;
        // What is ignored stays ignored; a handler of the module's stays its own.
        if (old.sa_handler != SIG_DFL || (old.sa_flags & SA_SIGINFO) != 0) continue;
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_handler = handleFatal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = static_cast<int>(SA_RESETHAND | SA_NODEFER);
        sigaction(signal, &action, nullptr);
    }
}

void removeNow(const char* path) {
    unlink(path);
}

void endNow(const char* text, int status) {
    const std::size_t length = std::strlen(text);
    if (write(2, text, length) < 0) {
        // Nothing else can be said.
    }
    _exit(status);
}

}  // namespace platform
}  // namespace callbookhost
