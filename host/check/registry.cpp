#include "registry.hpp"

#include "checks/themes.hpp"
#include "helpers.hpp"

namespace callbookcheck {
namespace {

Outcome checkLoads(Subject& subject) {
    if (subject.lookup() == nullptr) return fail(subject.loadError());
    return pass("loaded and bound");
}

}  // namespace

const std::vector<const Check*>& allChecks() {
    static const std::vector<const Check*> checks = [] {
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
    for (const Check* check : allChecks())
        if (name == check->name) return check;
    return nullptr;
}

}  // namespace callbookcheck
