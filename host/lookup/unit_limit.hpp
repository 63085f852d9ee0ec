// How large a unit of a log callbook-lookup --adif holds in memory before it keeps the unit
// in a temporary file. ORLIX_ADIF_UNIT_LIMIT (a number of bytes, from 1) sets it lower or
// higher, so that the tests can take every unit of a small log the way a huge one is taken.
#ifndef ORLIXCALLBOOK_HOST_UNIT_LIMIT_HPP
#define ORLIXCALLBOOK_HOST_UNIT_LIMIT_HPP

#include <cstddef>

namespace callbookhost {

// ORLIX_ADIF_UNIT_LIMIT when it is a whole number from 1 to adif::kMaxUnit; else the
// library's own limit, adif::kHeldUnit.
std::size_t heldUnitLimit();

}  // namespace callbookhost

#endif  // ORLIXCALLBOOK_HOST_UNIT_LIMIT_HPP
