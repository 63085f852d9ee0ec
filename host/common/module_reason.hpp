// What the platforms' module loaders share in how they word a failure.
#ifndef ORLIXCALLBOOK_HOST_MODULE_REASON_HPP
#define ORLIXCALLBOOK_HOST_MODULE_REASON_HPP

#include <string>

namespace callbookhost {

// "; REASON" to follow a system's message, or nothing when `reason` is empty.
inline std::string withReason(const std::string& reason) {
    return reason.empty() ? std::string() : "; " + reason;
}

}  // namespace callbookhost

#endif  // ORLIXCALLBOOK_HOST_MODULE_REASON_HPP
