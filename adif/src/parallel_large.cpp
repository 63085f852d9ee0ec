/*
 * Takes a unit past the limit out of the normal block path and hands it to the handler as a
 * LargeUnit. startsLarge() judges a walk; readLarge() then reads the unit from the block's rest
 * and the source, passes it on through handleLarge(), and leaves block_, stop_ and line_ ready for
 * what follows.
 */
#include <cstring>

#include "adif/parallel.hpp"
#include "large_read.hpp"
#include "walk.hpp"

namespace adif {

bool UnitHandler::large(std::uint64_t ordinal, LargeUnit& unit) {
    (void)ordinal;
    return unit.write([this](std::string_view bytes) { return write(bytes); });
}

bool ParallelReader::startsLarge(const detail::Walk& walk) const {
    if (options_.unitLimit == 0) return false;
    // An unfinished walk counts too: with a limit of 1000, a need of 1001 is large and 1000 is
    // not.
    return detail::isTooLarge(walk) ||
           (walk.status == detail::Walk::Status::NeedMore && walk.need > options_.unitLimit);
}

bool ParallelReader::handleLarge(UnitHandler& handler, std::uint64_t ordinal, LargeUnit& unit) {
    if (handler.large(ordinal, unit)) return true;
    // With no error in the unit, the handler itself chose to stop, and systemError_ stays as it
    // was.
    if (!unit.error().empty()) systemError_ = unit.error();
    return false;
}

bool ParallelReader::readLarge(UnitHandler& handler) {
    large_ = false;
    LargeUnit unit;
    detail::LargeRead read;
    detail::readLargeUnit(block_.bytes.data() + stop_, block_.size - stop_, ended_, source_,
                          headerDecided_, line_, unit, read);
    switch (read.status) {
        case detail::LargeRead::Status::Unit:
            break;
        case detail::LargeRead::Status::Error:
            error_ = read.error;
            errorLine_ = read.errorLine;
            return false;
        case detail::LargeRead::Status::ReadFailed:
            readFailed_ = true;
            return false;
        case detail::LargeRead::Status::SystemError:
            systemError_ = read.error;
            return false;
    }
    if (!handleLarge(handler, ordinal_++, unit)) {
        stopped_ = true;
        return false;
    }
    headerDecided_ = true;
    line_ = read.nextLine;
    ended_ = ended_ || read.ended;
    // What follows the unit, left for the next block as the rest of this one.
    if (read.haveLeft > 0) {
        // For size 1000, 300 left and a tail of 20, stop_ becomes 680.
        stop_ = block_.size - read.haveLeft - read.tail.size();
    } else {
        block_.bytes.grow(read.tail.size(), 0);
        if (!read.tail.empty())
            std::memcpy(block_.bytes.data(), read.tail.data(), read.tail.size());
        block_.size = read.tail.size();
        stop_ = 0;
    }
    return true;
}

}  // namespace adif
