// Every check callbook-check runs, in the order they run, and the load check that comes
// before them all.
#ifndef ORLIXCALLBOOK_CHECK_REGISTRY_HPP
#define ORLIXCALLBOOK_CHECK_REGISTRY_HPP

#include <string>
#include <vector>

#include "framework.hpp"

namespace callbookcheck {

const std::vector<const Check*>& allChecks();

// Loading the module and binding LookupCall; isolated like a check, so that a module that
// crashes or hangs while loading cannot take the checker with it.
const Check& loadCheck();

// Choosing the unknown callsign the checks use: the one --unknown gave, or the first of
// unknownCandidates() that the module answers 1 for; its outcome's value is the callsign.
// Isolated like a check, and run after the load check.
const Check& unknownCheck();

// A check by name (the load and unknown checks included); null when there is none.
const Check* findCheck(const std::string& name);

}  // namespace callbookcheck

#endif  // ORLIXCALLBOOK_CHECK_REGISTRY_HPP
