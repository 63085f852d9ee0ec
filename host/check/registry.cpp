/*
 * Holds the load check and the unknown check, gathers the themes' lists into one ordered list, and
 * finds a check by name. Each accessor builds its object on the first call and returns that same
 * object afterwards, so callers may keep the pointers. The two checks defined here are not in
 * allChecks(), which is why findCheck compares their names first.
 */
#include "registry.hpp"

#include "checks/themes.hpp"
#include "helpers.hpp"

namespace callbookcheck {
namespace {

Outcome checkLoads(Subject& subject) {
    if (subject.lookup() == nullptr) return fail(subject.loadError());
    return pass("loaded and bound");
}

Outcome checkUnknown(Subject& subject) {
    if (subject.lookup() == nullptr) return fail(subject.loadError());
    const Settings& s = subject.settings();
    // With --unknown given the list holds that one callsign, so no other is tried in its place.
    const std::vector<std::string> candidates =
        s.unknownGiven ? std::vector<std::string>{s.unknown} : unknownCandidates(s.call);
    callbookhost::Pages buffer;
    if (!buffer.allocate(kLargeSize)) return fail("out of memory");
    std::string answers;
    for (const std::string& candidate : candidates) {
        // Reported before the call, so that a crash or timeout inside the module is described with
        // the callsign being tried.
        subject.step("the callsign " + quoted(candidate) + ", to be the unknown one");
        const int result =
            subject.call(s.context.c_str(), candidate.c_str(), buffer.data(), kLargeSize);
        if (result == LookupNotFound) {
            Outcome picked = pass(quoted(candidate));
            picked.value = candidate;
            return picked;
        }
        answers += (answers.empty() ? "" : ", ") + quoted(candidate) + " answered " +
                   std::to_string(result);
    }
    if (s.unknownGiven) return fail("the callsign --unknown gives, " + answers + ", not 1");
    return fail("no callsign the checker tried is unknown to the module (" + answers +
                "): give one with --unknown");
}

}  // namespace

const Check& unknownCheck() {
    static const Check check = {"unknown", "a callsign the module answers 1 for", checkUnknown};
    return check;
}

const std::vector<const Check*>& allChecks() {
    static const std::vector<const Check*> checks = [] {
        // Keeps addresses of elements inside the themes' own vectors, so those vectors must not
        // grow or be replaced once this has run.
        std::vector<const Check*> all;
        for (const std::vector<Check>* theme :
             {&interfaceChecks(), &recordChecks(), &bufferChecks(), &matchingChecks(),
              &callChecks(), &processChecks()})
            for (const Check& check : *theme) all.push_back(&check);
        return all;
    }();
    return checks;
}

const Check& loadCheck() {
    static const Check check = {"load", "the module loads and LookupCall binds", checkLoads};
    return check;
}

const Check* findCheck(const std::string& name) {
    if (name == loadCheck().name) return &loadCheck();
    if (name == unknownCheck().name) return &unknownCheck();
    for (const Check* check : allChecks())
        if (name == check->name) return check;
    return nullptr;
}

}  // namespace callbookcheck
