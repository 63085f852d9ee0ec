/*
 * Reads one unit into a LargeUnit instead of the reader's buffer, then updates the reader's
 * position, line and flags for the next read.
 */
#include <cstring>

#include "adif/reader.hpp"
#include "large_read.hpp"

namespace adif {

bool Reader::readLarge(Unit& unit) {
    // Made at the first large unit and reused for later ones.
    if (!large_) large_ = std::make_unique<LargeUnit>();
    detail::LargeRead read;
    detail::readLargeUnit(buffer_.data() + start_, available(), ended_, source_, headerDecided_,
                          line_, *large_, read);
    if (read.status != detail::LargeRead::Status::Unit) {
        // Whatever the status, no unit means the reader stops; only Error has a line to report.
        stopped_ = true;
        if (read.status == detail::LargeRead::Status::ReadFailed) readFailed_ = true;
        if (read.status == detail::LargeRead::Status::SystemError) systemError_ = read.error;
        if (read.status == detail::LargeRead::Status::Error) {
            error_ = read.error;
            errorLine_ = read.errorLine;
        }
        return false;
    }
    // What follows the unit: the last bytes the buffer holds, or those read past them.
    if (read.haveLeft > 0) {
        start_ = filled_ - read.haveLeft - read.tail.size();
    } else {
        // The tail takes over the buffer from offset 0: 5 bytes give start_ 0 and filled_ 5.
        buffer_.grow(read.tail.size(), 0);
        if (!read.tail.empty()) std::memcpy(buffer_.data(), read.tail.data(), read.tail.size());
        start_ = 0;
        filled_ = read.tail.size();
    }
    ended_ = ended_ || read.ended;
    headerDecided_ = true;
    line_ = read.nextLine;
    largeNow_ = true;
    unit = large_->unit();
    return true;
}

}  // namespace adif
