// What every check of callbook-check is built on: its result, the settings it runs with,
// the module under check with every call made through a guard on the machine state, and
// the Check itself: a name, a one-line description and a body, together.
#ifndef ORLIXCALLBOOK_CHECK_FRAMEWORK_HPP
#define ORLIXCALLBOOK_CHECK_FRAMEWORK_HPP

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "machine_state.hpp"
#include "module_loader.hpp"

namespace callbookcheck {

using callbookhost::Binding;
using callbookhost::LookupFn;

enum class Status { Pass, Fail, Note, Skip };

const char* statusWord(Status status);  // "pass", "fail", "note", "skip"
bool parseStatus(const std::string& word, Status& status);

struct Outcome {
    Status status;
    std::string detail;  // one line, escaped for a terminal
    // A failure that may explain the others (the convention probe saw a register or the
    // stack pointer changed): the summary says so.
    bool explains = false;
    // What a step hands on to the run (the unknown callsign the pick chose); bytes.
    std::string value = {};
};

// What the checks are run against.
struct Settings {
    std::string module;
    Binding binding = Binding::Plain;
    std::string call = "QZ7KVM";  // a callsign the module knows
    std::string context = "callbook-check";
    std::string unknown;  // a callsign the module does not know; picked when not given
    bool unknownGiven = false;
    int threads = 64;
    int timeout = 10;  // seconds a check may take; checks that loop stop well before
    int soak = 0;      // seconds the threads check runs every kind of call; 0: its usual run
};

// The module under check, loaded when a check first needs it; the steps of the running
// check (what it is about to do, so that a crash can be told where); and every call made
// through call(), which compares the machine state a callee must keep before and after.
class Subject {
  public:
    Subject(const Settings& settings, std::function<void(const std::string&)> onStep)
        : settings_(settings), onStep_(std::move(onStep)) {}

    const Settings& settings() const { return settings_; }
    // LookupCall by the chosen binding; null, with loadError() set, when it cannot be had.
    LookupFn lookup();
    const std::string& loadError() const { return loadError_; }
    // The loaded module, for checks that bind other names; null before lookup().
    callbookhost::Module* module() { return module_.get(); }
    // Unloads the module, for checks that load and unload it themselves.
    void release();

    void step(const std::string& what) {
        if (onStep_) onStep_(what);
    }

    // Calls `fn` (by default the bound LookupCall) as a host does, with `context` and
    // `call` passed as read-only copies whose NUL ends just before a no-access page
    // (inputs.hpp), then compares the x87 control word, MXCSR and the direction flag with
    // what they were; the first change is kept for stateChange() and the state is put
    // back, so the checker computes on. Safe from any number of threads.
    int call(LookupFn fn, const char* context, const char* call, char* buffer, int bufferSize);
    int call(const char* context, const char* callsign, char* buffer, int bufferSize) {
        return call(lookup_, context, callsign, buffer, bufferSize);
    }

    // The first change of the machine state that a call made, e.g. "the x87 control word
    // went from 0x037F to 0x007F"; empty when none did.
    std::string stateChange() const;

  private:
    Settings settings_;
    std::function<void(const std::string&)> onStep_;
    std::unique_ptr<callbookhost::Module> module_;
    LookupFn lookup_ = nullptr;
    std::string loadError_;
    mutable std::mutex stateMutex_;
    std::string stateChange_;
};

struct Check {
    const char* name;
    const char* summary;  // for --list and the README
    Outcome (*run)(Subject&);
    bool crashIsNote = false;  // a crash is reported as a note, not a failure
};

// Runs `check` on `subject` and turns an exception or a change of the machine state into
// a failure of the check.
Outcome runCheck(const Check& check, Subject& subject);

}  // namespace callbookcheck

#endif  // ORLIXCALLBOOK_CHECK_FRAMEWORK_HPP
