/*
 * Finds a unit's fields by name in either ASCII case and turns offsets into line numbers.
 */
#include "adif/unit.hpp"

#include <algorithm>

namespace adif {

bool sameName(std::string_view name, std::string_view upper) {
    if (name.size() != upper.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        // Only `name` is folded: "qso" matches "QSO", but an `upper` of "qso" matches neither.
        if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) != upper[i]) return false;
    }
    return true;
}

const Field* Unit::field(std::string_view upper) const {
    for (const Field& each : fields)
        if (each.nameLength == upper.size() && sameName(name(each), upper)) return &each;
    return nullptr;
}

long Unit::lineAt(std::size_t offset) const {
    offset = std::min(offset, bytes.size());
    // The cast keeps a 0xFF byte apart from -1, which means no byte follows.
    const int next = offset < bytes.size() ? static_cast<unsigned char>(bytes[offset]) : -1;
    return line + lineBreaks(bytes.data(), offset, next);
}

}  // namespace adif
