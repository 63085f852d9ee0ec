#include "large_read.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#include "large_state.hpp"
#include "walk.hpp"

namespace adif::detail {
namespace {

// Bytes read into the stand-in at a time, at least: as many as it holds, so that walking
// it again each time costs no more than twice one walk.
constexpr std::size_t kFirstRead = std::size_t{16} << 10;
// Text with no '<' is kept this far past where it starts, for the tag before it, whose
// name a walk looks for up to kTagLimit bytes on, and its short-tag reads.
constexpr std::size_t kTextHead = kTagLimit + 64;
// A run of text is cut down once it is this much longer than its head.
constexpr std::size_t kTextCut = std::size_t{16} << 10;
static_assert(kFirstRead < kChunk && kTextHead < kTextCut, "a run of text is cut down as it comes");

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// A field's tag "<NAME:LENGTH>" or "<NAME:LENGTH:TYPE>" that a walk took as one.
struct FieldTag {
    std::size_t digits = 0, digitsEnd = 0, data = 0;
    std::uint64_t length = 0;
};

bool readFieldTag(const std::string& bytes, std::size_t lt, FieldTag& tag) {
    const std::size_t limit = std::min(bytes.size(), lt + kTagLimit + 1);
    if (lt >= limit || bytes[lt] != '<') return false;
    std::size_t i = lt + 1;
    while (i < limit && bytes[i] != ':' && bytes[i] != '>') ++i;
    if (i >= limit || bytes[i] != ':') return false;
    tag.digits = ++i;
    tag.length = 0;
    for (; i < limit && bytes[i] >= '0' && bytes[i] <= '9'; ++i) {
        if (tag.length > (UINT64_MAX - 9) / 10) return false;
        tag.length = tag.length * 10 + static_cast<unsigned>(bytes[i] - '0');
    }
    tag.digitsEnd = i;
    if (i == tag.digits || i >= limit) return false;
    while (i < limit && bytes[i] != '>') ++i;
    if (i >= limit) return false;
    tag.data = i + 1;
    return true;
}

// The bytes of the unit yet to be read: those the reader had, then its source's.
class Input {
  public:
    Input(const char* have, std::size_t haveSize, bool ended, Source& source)
        : have_(have), haveSize_(haveSize), ended_(ended), source_(source) {}

    // Up to `size` bytes into `into`; 0 when there are no more, or the source failed.
    std::size_t take(char* into, std::size_t size) {
        if (used_ < haveSize_) {
            const std::size_t got = std::min(size, haveSize_ - used_);
            std::memcpy(into, have_ + used_, got);
            used_ += got;
            return got;
        }
        if (ended_ || failed_) return 0;
        std::size_t got = 0;
        if (!source_(into, size, got))
            failed_ = ended_ = true;
        else if (got == 0)
            ended_ = true;
        return got;
    }

    bool done() const { return used_ == haveSize_ && ended_; }
    bool failed() const { return failed_; }
    bool sourceEnded() const { return ended_; }
    std::size_t haveLeft() const { return haveSize_ - used_; }

  private:
    const char* have_;
    std::size_t haveSize_, used_ = 0;
    bool ended_, failed_ = false;
    Source& source_;
};

// The walk through a large unit: its stand-in walked again as bytes come, cut down where
// it grows past a field's data or into a long run of text.
class LargeWalk {
  public:
    LargeWalk(LargeState& state, Input& input, bool headerDecided)
        : state_(state), input_(input), headerDecided_(headerDecided) {}

    // Walks the unit to its end, its error, or a failure of the source or the file.
    LargeRead::Status run(Walk& walk) {
        for (;;) {
            state_.fields.clear();
            walkUnit(state_.standIn.data(), state_.standIn.size(), input_.done(), headerDecided_,
                     state_.fields, walk, names_);
            if (walk.status == Walk::Status::Unit) return LargeRead::Status::Unit;
            if (walk.status != Walk::Status::NeedMore) return LargeRead::Status::Error;
            const std::size_t at = walk.errorAt;  // where the walk waits for more
            FieldTag tag;
            if (readFieldTag(state_.standIn, at, tag) && tag.data <= state_.standIn.size() &&
                tag.length > kKeptData && tag.length > state_.standIn.size() - tag.data) {
                if (!skipData(tag)) return LargeRead::Status::SystemError;
            } else {
                cutText(at);
                if (!readMore() && !state_.spill.error().empty())
                    return LargeRead::Status::SystemError;
            }
            if (input_.failed()) return LargeRead::Status::ReadFailed;
        }
    }

  private:
    // Reads the next bytes into the stand-in; false when there are none (or the file
    // cannot be written).
    bool readMore() {
        const std::size_t size = std::min(kChunk, std::max(kFirstRead, state_.standIn.size()));
        const std::size_t got = input_.take(state_.chunk.get(), size);
        return got > 0 && state_.appendRead(state_.chunk.get(), got);
    }

    // The data of a long field straight into the file; then, all of it there, the field
    // stands in as "<NAME:1>" and a NUL. Data that runs past the end of the log stays as
    // read, for the walk to tell.
    bool skipData(const FieldTag& tag) {
        std::uint64_t left = tag.length - (state_.standIn.size() - tag.data);
        while (left > 0) {
            const std::size_t got =
                input_.take(state_.chunk.get(),
                            static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, left)));
            if (got == 0) return true;  // the walk sees where it ends
            if (!state_.spill.append(state_.chunk.get(), got)) return false;
            left -= got;
        }
        const std::uint64_t digits = state_.real(tag.digits),
                            digitsEnd = state_.real(tag.digitsEnd);
        const std::uint64_t data = state_.real(tag.data);
        const std::string between = state_.standIn.substr(tag.digitsEnd, tag.data - tag.digitsEnd);
        state_.cutBack(tag.digits);
        state_.appendCut("1", digits, digitsEnd - digits, false);
        state_.appendSame(between.data(), between.size(), digitsEnd);
        state_.appendCut(std::string_view("\0", 1), data, tag.length, false);
        return true;
    }

    // A run of text with no '<' from `at` to the end of the stand-in, past its head, stands
    // in as a byte: a blank when it holds only blanks and line breaks.
    void cutText(std::size_t at) {
        std::string& bytes = state_.standIn;
        if (at >= bytes.size() || bytes.size() - at <= kTextHead + kTextCut) return;
        if (std::memchr(bytes.data() + at, '<', bytes.size() - at) != nullptr) return;
        std::size_t from = at + kTextHead;
        bool blank = true;
        for (auto s = state_.segments.rbegin(); s != state_.segments.rend(); ++s) {
            if (s->at + s->length <= from) break;
            if (s->cut) {
                from = std::min(from, s->at);
                blank = blank && s->blank;
                continue;
            }
            const std::size_t begin = std::max(from, s->at);
            for (std::size_t i = begin; i < s->at + s->length && blank; ++i)
                blank = isBlank(bytes[i]);
        }
        const std::uint64_t real = state_.real(from), realEnd = state_.realEnd();
        state_.cutBack(from);
        state_.appendCut(blank ? " " : "x", real, realEnd - real, blank);
    }

    LargeState& state_;
    Input& input_;
    const bool headerDecided_;
    NameCache names_;
};

}  // namespace

void readLargeUnit(const char* have, std::size_t haveSize, bool ended, Source& source,
                   bool headerDecided, long line, LargeUnit& unit, LargeRead& result) {
    LargeState::of(unit) = std::make_unique<LargeState>();
    LargeState& state = *LargeState::of(unit);
    state.line = line;
    result = LargeRead();
    if (!state.spill.open()) {
        result.status = LargeRead::Status::SystemError;
        result.error = state.spill.error();
        return;
    }
    Input input(have, haveSize, ended, source);
    LargeWalk walkThrough(state, input, headerDecided);
    Walk walk;
    result.status = walkThrough.run(walk);
    result.ended = input.sourceEnded();
    if (result.status == LargeRead::Status::SystemError) {
        result.error = state.spill.error();
        return;
    }
    if (result.status == LargeRead::Status::ReadFailed) return;
    if (result.status == LargeRead::Status::Error) {
        long breaks = 0;
        if (walk.status == Walk::Status::Error &&
            !state.breaksBefore(state.real(std::min(walk.errorAt, state.standIn.size())), breaks)) {
            result.status = LargeRead::Status::SystemError;
            result.error = state.error;
            return;
        }
        if (walk.status == Walk::Status::Error && isTooLarge(walk))
            result.error = "a record whose tags and short data take more than 16 MiB is not read";
        else
            result.error = walk.error;
        result.errorLine = line + breaks;
        if (walk.status == Walk::Status::End) result.status = LargeRead::Status::ReadFailed;
        return;
    }
    static_assert(kMaxUnit == std::size_t{16} << 20, "the wording says 16 MiB");
    Unit& standIn = state.unit;
    standIn.kind = walk.kind;
    standIn.bytes = std::string_view(state.standIn.data(), walk.end);
    standIn.fields = {state.fields.data(), state.fields.size()};
    standIn.eor = walk.eor;
    state.unitSize = state.real(walk.end);
    result.tail = state.standIn.substr(walk.end);
    result.haveLeft = input.haveLeft();
    long breaks = 0, callBreaks = 0;
    const Field* call = standIn.field("CALL");
    if (!state.breaksBefore(state.unitSize, breaks) ||
        (call != nullptr && !state.breaksBefore(state.real(call->tag), callBreaks))) {
        result.status = LargeRead::Status::SystemError;
        result.error = state.error;
        return;
    }
    result.nextLine = line + breaks;
    standIn.line = line;
    if (call != nullptr)
        standIn.line = line + callBreaks -
                       lineBreaks(standIn.bytes.data(), call->tag,
                                  static_cast<unsigned char>(standIn.bytes[call->tag]));
}

}  // namespace adif::detail
