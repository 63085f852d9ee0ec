// The checks, by theme, each theme's list in a file of its own under checks/. A check is
// added to its theme's list, next to its body; the order of the themes is the order of
// the run.
#ifndef ORLIXCALLBOOK_CHECK_THEMES_HPP
#define ORLIXCALLBOOK_CHECK_THEMES_HPP

#include <vector>

#include "framework.hpp"

namespace callbookcheck {

const std::vector<Check>& interfaceChecks();  // exports, convention, null pointers
const std::vector<Check>& recordChecks();     // the record found, the size rule, the order
const std::vector<Check>& bufferChecks();     // what a call may write and read
const std::vector<Check>& matchingChecks();   // which callsigns and contexts are answered how
const std::vector<Check>& callChecks();       // many calls: repeated, threads, reloads, speed
const std::vector<Check>& processChecks();    // what the module leaves in the host process

}  // namespace callbookcheck

#endif  // ORLIXCALLBOOK_CHECK_THEMES_HPP
