// The bindings of LookupCall that the contract tests run against. Each test program
// provides its own: the native one links and dlopens the library, the Windows one binds
// the loaded DLL by its names and ordinals.
#ifndef ORLIXCALLBOOK_TESTS_BINDINGS_HPP
#define ORLIXCALLBOOK_TESTS_BINDINGS_HPP

#include <vector>

#include "lookup_cases.hpp"

namespace orlixtest {

std::vector<Binding> bindingsUnderTest();

}  // namespace orlixtest

#endif  // ORLIXCALLBOOK_TESTS_BINDINGS_HPP
