// The stations of the modules the tests build: the built-in record's station, callsigns
// that are prefixes of others, keys held in their records and keys stored apart, records
// of 0 to 70,000 bytes, 8-bit bytes, and enough stations that buckets hold several.
#ifndef ORLIXCALLBOOK_TESTS_BUILD_IMAGE_FIXTURE_HPP
#define ORLIXCALLBOOK_TESTS_BUILD_IMAGE_FIXTURE_HPP

#include <string>
#include <vector>

#include "module_image.hpp"

namespace imagetest {

struct Station {
    std::string callsign;
    std::string record;  // without its NUL
};

// Every station of the test module, in a fixed order.
const std::vector<Station>& stations();

// Callsigns the test module does not know, each close to one it knows.
const std::vector<std::string>& absentCallsigns();

// The entries for `list`, viewing its strings.
std::vector<callbookbuild::ModuleEntry> entriesOf(const std::vector<Station>& list);

// A station record with every field, as the tables give them: the callsign, then
// `given` and the rest of the fields with text made from `seed`.
std::string fullRecord(const std::string& callsign, unsigned seed);

}  // namespace imagetest

#endif  // ORLIXCALLBOOK_TESTS_BUILD_IMAGE_FIXTURE_HPP
