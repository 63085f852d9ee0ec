// The checks callbook-check runs against a provider module: each a rule of the LookupCall
// contract turned into something a program can prove about a module it did not build.
#ifndef ORLIXCALLBOOK_CHECK_CHECKS_HPP
#define ORLIXCALLBOOK_CHECK_CHECKS_HPP

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "module_loader.hpp"

namespace callbookcheck {

using callbookhost::Binding;
using callbookhost::LookupFn;

enum class Status { Pass, Fail, Note, Skip };

struct Outcome {
    Status status;
    std::string detail;  // one line, escaped for a terminal
};

// What the checks are run against.
struct Settings {
    std::string module;
    Binding binding = Binding::Plain;
    std::string call = "QZ7KVM";  // a callsign the module knows
    std::string context = "callbook-check";
    int threads = 8;
};

// The module under check, loaded when a check first needs it, and the progress report
// of the running check (what it is about to do, so that a crash can be told where).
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

  private:
    Settings settings_;
    std::function<void(const std::string&)> onStep_;
    std::unique_ptr<callbookhost::Module> module_;
    LookupFn lookup_ = nullptr;
    std::string loadError_;
};

struct Check {
    const char* name;
    const char* summary;  // for --list
    bool crashIsNote;     // a crash is reported as a note, not a failure
    Outcome (*run)(Subject&);
};

// Every check, in the order they run.
const std::vector<Check>& allChecks();

// Loading the module and binding LookupCall, which comes before every check; isolated
// like a check, so that a module that crashes or hangs while loading cannot take the
// checker with it.
const Check& loadCheck();
const Check* findCheck(const std::string& name);

const char* statusWord(Status status);  // "pass", "fail", "note", "skip"
bool parseStatus(const std::string& word, Status& status);

}  // namespace callbookcheck

#endif  // ORLIXCALLBOOK_CHECK_CHECKS_HPP
