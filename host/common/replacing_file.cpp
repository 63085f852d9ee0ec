/*
 * Compares what is at the target path now with the identity kept in original_.
 */
#include "replacing_file.hpp"

namespace callbookhost {

bool ReplacingFile::unchanged() const {
    if (direct_) return true;
    const FileIdentity now = platform::identifyPath(target_);
    return original_.exists ? original_.unchanged(now) : !now.exists;
}

}  // namespace callbookhost
