#include "run_guard.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <system_error>

#include "exit_status.hpp"

namespace callbookhost {
namespace {

// What a signal handler reads: set before the handlers can run, plain bytes.
constexpr std::size_t kLeftoverSize = 4096;
char leftover[kLeftoverSize];
std::atomic<bool> leftoverSet{false};
std::atomic<bool> running{false};
const char* runProgram = "callbook";
bool registered = false;
bool handlersInstalled = false;
static_assert(std::atomic<bool>::is_always_lock_free, "read from signal handlers");

void removeLeftover() {
    if (leftoverSet.exchange(false)) platform::removeNow(leftover);
}

void onExit() {
    if (!running.exchange(false)) return;
    removeLeftover();
    char text[256];
    std::snprintf(text, sizeof text, "%s: the module ended the program before the run was done\n",
                  runProgram);
    platform::endNow(text, kExitSoftware);
}

// An exception that no code catches, on any thread: the system's refusal of memory or of
// a thread ends the program with 71 and a message, as other failures of the system do;
// anything else aborts as it would have.
std::terminate_handler defaultTerminate = nullptr;

void onTerminate() {
    const char* what = nullptr;
    char detail[192] = "";
    if (std::exception_ptr thrown = std::current_exception()) {
        try {
            std::rethrow_exception(thrown);
        } catch (const std::bad_alloc&) {
            what = "out of memory";
        } catch (const std::system_error& error) {
            what = "the system refused";
            std::snprintf(detail, sizeof detail, ": %s", error.what());
        } catch (...) {
        }
    }
    if (what != nullptr) {
        running = false;
        removeLeftover();
        char text[320];
        std::snprintf(text, sizeof text, "%s: %s%s\n", runProgram, what, detail);
        platform::endNow(text, kExitOsError);
    }
    if (defaultTerminate != nullptr) defaultTerminate();
    std::abort();
}

}  // namespace

void beginRun(const char* program) {
    runProgram = program;
    if (!registered) {
        platform::callAtExit(program, onExit);
        defaultTerminate = std::set_terminate(onTerminate);
    }
    registered = true;
    running = true;
}

void finishRun() {
    running = false;
}

void setLeftover(const char* path) {
    if (path == nullptr || std::strlen(path) >= kLeftoverSize) {
        leftoverSet = false;
        return;
    }
    leftoverSet = false;
    std::memcpy(leftover, path, std::strlen(path) + 1);
    if (!handlersInstalled) platform::removeOnFatalEvents(removeLeftover);
    handlersInstalled = true;
    leftoverSet = true;
}

}  // namespace callbookhost
