#include "adif/reader.hpp"

#include <cstring>

#include "walk.hpp"

namespace adif {

Reader::~Reader() = default;

Reader::Reader(Source source, std::size_t unitLimit, std::size_t block)
    : source_(std::move(source)),
      fields_(std::make_unique<detail::FieldList>()),
      names_(std::make_unique<detail::NameCache>()),
      unitLimit_(unitLimit) {
    buffer_.grow(block == 0 ? 1 : block, 0);
}

void Reader::fillTo(std::size_t count) {
    while (available() < count && !ended_) {
        if (start_ + count > buffer_.size()) {
            // Keep only the unit being read, at the front; grow for a unit larger than
            // the buffer, step by step so that a LENGTH far beyond the file costs no more
            // than the file.
            if (start_ > 0) {
                std::memmove(buffer_.data(), buffer_.data() + start_, available());
                filled_ -= start_;
                start_ = 0;
            }
            if (count > buffer_.size() && filled_ == buffer_.size())
                buffer_.grow(buffer_.size() * 2, filled_);
        }
        std::size_t got = 0;
        if (!source_(buffer_.data() + filled_, buffer_.size() - filled_, got)) {
            readFailed_ = ended_ = true;
        } else if (got == 0) {
            ended_ = true;
        }
        filled_ += got;
    }
}

bool Reader::next(Unit& unit) {
    largeNow_ = false;
    if (stopped_) return false;
    detail::Walk walk;
    for (;;) {
        fields_->clear();
        const char* bytes = buffer_.data() + start_;
        detail::walkUnit(bytes, available(), ended_, headerDecided_, *fields_, walk, *names_);
        if (unitLimit_ != 0 &&
            (detail::isTooLarge(walk) ||
             (walk.status == detail::Walk::Status::NeedMore && walk.need > unitLimit_)))
            return readLarge(unit);
        if (walk.status != detail::Walk::Status::NeedMore) break;
        fillTo(walk.need);
        if (readFailed_) {
            stopped_ = true;
            return false;
        }
    }
    if (unitLimit_ != 0 && walk.status == detail::Walk::Status::Unit && walk.end > unitLimit_)
        return readLarge(unit);
    const char* bytes = buffer_.data() + start_;
    unit.line = line_;
    unit.eor = walk.eor;
    unit.fields = {fields_->data(), fields_->size()};
    if (walk.status != detail::Walk::Status::Unit) {
        stopped_ = true;
        if (walk.status == detail::Walk::Status::Error) {
            unit.bytes = std::string_view(bytes, available());
            error_ = walk.error;
            errorLine_ = unit.lineAt(walk.errorAt);
        }
        return false;
    }
    headerDecided_ = true;
    unit.kind = walk.kind;
    unit.bytes = std::string_view(bytes, walk.end);
    // A unit ends with a '>', at the end of the log, or where the byte after it is read:
    // its last byte never waits for the next to tell a line break.
    const int next = walk.end < available() ? static_cast<unsigned char>(bytes[walk.end]) : -1;
    line_ += lineBreaks(bytes, walk.end, next);
    start_ += walk.end;
    return true;
}

}  // namespace adif
