#include "run_guard.hpp"

#include <atomic>
#include <cstdio>
#include <cstring>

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

}  // namespace

void beginRun(const char* program) {
    runProgram = program;
    if (!registered) platform::callAtExit(program, onExit);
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
