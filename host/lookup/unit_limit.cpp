/*
 * Turns the text of an environment variable into a byte limit, with the library's default for
 * unset, empty, malformed or out-of-range text.
 */
#include "unit_limit.hpp"

#include <cstdlib>

#include "adif/large_unit.hpp"

namespace callbookhost {

std::size_t heldUnitLimit() {
    const char* text = std::getenv("ORLIX_ADIF_UNIT_LIMIT");
    if (text == nullptr || *text == '\0') return adif::kHeldUnit;
    std::size_t limit = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        // Tested before multiplying, so a long digit string ends here instead of growing further.
        if (*c < '0' || *c > '9' || limit > adif::kMaxUnit) return adif::kHeldUnit;
        limit = limit * 10 + static_cast<std::size_t>(*c - '0');
    }
    return limit >= 1 && limit <= adif::kMaxUnit ? limit : adif::kHeldUnit;
}

}  // namespace callbookhost
