// What a host program does when it ends before its run is done: a loaded module that
// calls exit() ends it with status 70 and a message rather than the module's status, and
// a temporary file the run is writing is removed on any ending the program can catch
// (exit, a signal, a crash), so that nothing of the run is left beside its output.
#ifndef ORLIXCALLBOOK_HOST_RUN_GUARD_HPP
#define ORLIXCALLBOOK_HOST_RUN_GUARD_HPP

namespace callbookhost {

// Marks the run as started, for `program` (the name its messages begin with, which must
// outlive the run). Until finishRun(), an exit() from anywhere prints "PROGRAM: the
// module ended the program before the run was done" and ends with 70. From then on, on
// any thread, memory or a thread that the system refuses (an uncaught std::bad_alloc or
// std::system_error) ends the program with 71 and "PROGRAM: out of memory" (or what the
// system said), the temporary file removed, rather than with an abort.
void beginRun(const char* program);

// Marks the run as done: exit() ends the program as it is asked to.
void finishRun();

// The temporary file to remove when the program ends before its run is done; null when
// there is none. The path is copied (paths longer than the guard holds are not removed
// this way, only by the later run that finds them).
void setLeftover(const char* path);

namespace platform {
// Has `onExit` called by exit() (and quick_exit() where there is one). On Windows, a
// crash then ends the process with the exception's code and a message that begins with
// `program`, where the system would otherwise leave it to a debugger.
void callAtExit(const char* program, void (*onExit)());
// Has `remove` called on the signals, console events and crashes that end the program
// and can be caught; the program then ends as it would have. Installed once, on the first
// temporary file.
void removeOnFatalEvents(void (*remove)());
// Removes `path` with a call that may be made in a signal handler.
void removeNow(const char* path);
// Writes `text` to standard error and ends the process with `status` at once.
[[noreturn]] void endNow(const char* text, int status);
}  // namespace platform

}  // namespace callbookhost

#endif  // ORLIXCALLBOOK_HOST_RUN_GUARD_HPP
