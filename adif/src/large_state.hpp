// What the readers hold of a unit too large for memory: the temporary file its bytes are
// kept in, the stand-in walked in memory, and where each stretch of the stand-in is in the
// unit as read.
#ifndef ORLIX_ADIF_LARGE_STATE_HPP
#define ORLIX_ADIF_LARGE_STATE_HPP

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "adif/large_unit.hpp"
#include "pod_list.hpp"
#include "spill.hpp"

namespace adif::detail {

// Bytes copied from the temporary file at a time, and data read into it at a time.
constexpr std::size_t kChunk = std::size_t{1} << 20;

// A stretch of the stand-in and the bytes of the unit it stands for: the same bytes, or
// a byte for many.
struct Segment {
    std::size_t at = 0, length = 0;  // in the stand-in
    std::uint64_t real = 0, realLength = 0;
    bool cut = false;
    bool blank = false;  // for text cut down: it held only blanks and line breaks
};

struct LargeState {
    SpillFile spill;
    std::string standIn;
    std::vector<Segment> segments;
    FieldList fields;
    Unit unit;
    long line = 1;
    std::uint64_t unitSize = 0;  // of the unit as read
    std::string error;
    std::unique_ptr<char[]> chunk{new char[kChunk]};

    static std::unique_ptr<LargeState>& of(LargeUnit& unit) { return unit.state_; }

    // Where stand-in byte `at` (or its end) is in the unit as read.
    std::uint64_t real(std::size_t at) const {
        auto after = std::upper_bound(segments.begin(), segments.end(), at,
                                      [](std::size_t a, const Segment& s) { return a < s.at; });
        if (after == segments.begin()) return 0;
        const Segment& s = *(after - 1);
        if (at >= s.at + s.length) return s.real + s.realLength;
        return s.cut ? s.real : s.real + (at - s.at);
    }
    std::uint64_t realEnd() const {
        return segments.empty() ? 0 : segments.back().real + segments.back().realLength;
    }

    // Bytes read, into the file and the stand-in as they are.
    bool appendRead(const char* bytes, std::size_t size) {
        if (!spill.append(bytes, size)) return false;
        appendSame(bytes, size, realEnd());
        return true;
    }
    // Bytes of the file from `real` on, put in the stand-in as they are.
    void appendSame(const char* bytes, std::size_t size, std::uint64_t realAt) {
        if (size == 0) return;
        if (!segments.empty() && !segments.back().cut &&
            segments.back().real + segments.back().realLength == realAt) {
            segments.back().length += size;
            segments.back().realLength += size;
        } else {
            segments.push_back({standIn.size(), size, realAt, size, false, false});
        }
        standIn.append(bytes, size);
    }
    // `realLength` bytes of the file from `realAt` on, standing in as `bytes`.
    void appendCut(std::string_view bytes, std::uint64_t realAt, std::uint64_t realLength,
                   bool blank) {
        segments.push_back({standIn.size(), bytes.size(), realAt, realLength, true, blank});
        standIn.append(bytes);
    }
    // The stand-in up to `at`, which is never within a byte standing for many.
    void cutBack(std::size_t at) {
        while (!segments.empty() && segments.back().at >= at) segments.pop_back();
        if (!segments.empty() && segments.back().at + segments.back().length > at) {
            Segment& s = segments.back();
            s.length = at - s.at;
            s.realLength = s.length;
        }
        standIn.resize(at);
    }

    // Copies bytes [from, to) of the unit as read to `sink`.
    bool copy(std::uint64_t from, std::uint64_t to, const Sink& sink) {
        while (from < to) {
            const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, to - from));
            if (!spill.read(from, chunk.get(), size)) {
                error = spill.error();
                return false;
            }
            if (!sink(std::string_view(chunk.get(), size))) return false;
            from += size;
        }
        return true;
    }

    // The line breaks of the unit as read before byte `to`, counted as lineBreaks()
    // counts them; false when the file cannot be read.
    bool breaksBefore(std::uint64_t to, long& breaks) {
        breaks = 0;
        for (std::uint64_t at = 0; at < to;) {
            const auto size =
                static_cast<std::size_t>(std::min<std::uint64_t>(kChunk - 1, to - at));
            const bool peek = at + size < spill.size();
            if (!spill.read(at, chunk.get(), size + (peek ? 1 : 0))) {
                error = spill.error();
                return false;
            }
            breaks +=
                lineBreaks(chunk.get(), size, peek ? static_cast<unsigned char>(chunk[size]) : -1);
            at += size;
        }
        return true;
    }
};

}  // namespace adif::detail

#endif  // ORLIX_ADIF_LARGE_STATE_HPP
