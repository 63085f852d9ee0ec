/*
 * Loads the module on demand, guards each call made through Subject and turns a check's run into
 * one Outcome. Subject::call records the first machine state change, and runCheck reads it once
 * the body has returned.
 */
#include "framework.hpp"

#include <exception>

#include "inputs.hpp"

namespace callbookcheck {

const char* statusWord(Status status) {
    switch (status) {
        case Status::Pass:
            return "pass";
        case Status::Fail:
            return "fail";
        case Status::Note:
            return "note";
        case Status::Skip:
            return "skip";
    }
    return "fail";
}

bool parseStatus(const std::string& word, Status& status) {
    for (Status each : {Status::Pass, Status::Fail, Status::Note, Status::Skip}) {
        if (word == statusWord(each)) {
            status = each;
            return true;
        }
    }
    return false;
}

// Success and failure are both remembered, so a failed load is not tried again until release()
// clears the error.
LookupFn Subject::lookup() {
    if (lookup_ != nullptr || !loadError_.empty()) return lookup_;
    module_ = std::make_unique<callbookhost::Module>(settings_.module);
    lookup_ = module_->valid() ? module_->bind(settings_.binding) : nullptr;
    if (lookup_ == nullptr) loadError_ = module_->error();
    return lookup_;
}

void Subject::release() {
    // The pointer leads into the module, so it must not outlive it.
    lookup_ = nullptr;
    loadError_.clear();
    module_.reset();
}

int Subject::call(LookupFn fn, const char* context, const char* callsign, char* buffer,
                  int bufferSize) {
    const char* readOnlyContext = readOnlyCopy(InputKind::Context, context);
    const char* readOnlyCall = readOnlyCopy(InputKind::Call, callsign);
    // Read after the copies are made, so that only `fn` runs between the two readings.
    const MachineState before = readMachineState();
    const int result = fn(readOnlyContext, readOnlyCall, buffer, bufferSize);
    const MachineState after = readMachineState();
    if (after != before) {
        // Restored before the lock and the string work, which would otherwise run in the altered
        // state.
        restoreMachineState(before);
        std::lock_guard<std::mutex> lock(stateMutex_);
        if (stateChange_.empty()) stateChange_ = describeChange(before, after);
    }
    return result;
}

std::string Subject::stateChange() const {
    std::lock_guard<std::mutex> lock(stateMutex_);
    return stateChange_;
}

Outcome runCheck(const Check& check, Subject& subject) {
    Outcome outcome{Status::Fail, ""};
    try {
        outcome = check.run(subject);
    } catch (const std::exception& error) {
        return {Status::Fail, std::string("the check failed: ") + error.what()};
    }
    const std::string changed = subject.stateChange();
    // Overrides a pass, note or skip, but a check that already failed keeps its own reason.
    if (!changed.empty() && outcome.status != Status::Fail)
        return {Status::Fail, "a call left the machine state changed: " + changed +
                                  " (a callee must restore it)"};
    return outcome;
}

}  // namespace callbookcheck
