#include "station_table.hpp"

#include <cstring>
#include <functional>

namespace callbookbuild {
namespace {

// Records are put in blocks of this size; a longer one gets a block of its own.
constexpr std::size_t kBlockSize = std::size_t{16} << 20;
static_assert(kBlockSize > kRecordOverhead, "a block holds a record");

// The first size of the table of slots, a power of two as every later one.
constexpr std::size_t kFirstSlots = 1024;
static_assert((kFirstSlots & (kFirstSlots - 1)) == 0, "slots are found by a mask");
// A station's index plus one fits the low half of a slot.
constexpr std::size_t kMaxStations = 0x7FFFFFFF;

constexpr std::size_t kCallsign = 0;
static_assert(kRecordFields[kCallsign].code == CallbookFieldCallsign, "the key is the callsign");

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

std::size_t normalizeCallsign(std::string_view key, char* out) {
    const std::string_view call = trimBlanks(key);
    for (std::size_t i = 0; i < call.size(); ++i) {
        const char c = call[i];
        out[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return call.size();
}

char* StationTable::allocate(std::size_t size) {
    if (size > left_) {
        const std::size_t blockSize = size > kBlockSize ? size : kBlockSize;
        blocks_.emplace_back(new char[blockSize]);
        free_ = blocks_.back().get();
        left_ = blockSize;
    }
    char* at = free_;
    free_ += size;
    left_ -= size;
    return at;
}

std::size_t StationTable::slotOf(std::string_view callsign, std::uint32_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        const std::uint64_t slot = slots_[at];
        if (slot == 0) return at;
        if (slot >> 32 == hash &&
            callsignOf(stations_[static_cast<std::uint32_t>(slot) - 1]) == callsign)
            return at;
    }
}

void StationTable::grow() {
    std::vector<std::uint64_t> old(slots_.empty() ? kFirstSlots : 2 * slots_.size(), 0);
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const std::uint64_t slot : old) {
        if (slot == 0) continue;
        std::size_t at = static_cast<std::uint32_t>(slot >> 32) & mask;
        while (slots_[at] != 0) at = (at + 1) & mask;
        slots_[at] = slot;
    }
}

bool StationTable::add(const FieldTexts& texts, long line, long& replacedLine, std::string& error) {
    replacedLine = 0;
    FieldTexts fields = texts;
    fields[kCallsign] = trimBlanks(texts[kCallsign]);
    if (fields[kCallsign].empty()) {
        error = "the callsign is empty";
        return false;
    }
    const std::uint64_t length = recordLength(fields);
    if (length > kMaxRecordLength) {
        error = "the record would be " + std::to_string(length) +
                " bytes long, longer than a module can hand out (" +
                std::to_string(kMaxRecordLength) + ")";
        return false;
    }
    if (stations_.size() >= kMaxStations) {
        error = "the table holds more than " + std::to_string(kMaxStations) + " stations";
        return false;
    }
    const auto size = static_cast<std::size_t>(length);
    char* const record = allocate(size);
    writeRecord(fields, record);
    // The callsign stands right after the record's first separator and code.
    const std::size_t callsignLength = normalizeCallsign(fields[kCallsign], record + 2);
    const std::string_view callsign(record + 2, callsignLength);
    const Station station{std::string_view(record, size), callsignLength, line};

    if (2 * (stations_.size() + 1) > slots_.size()) grow();
    const auto hash = static_cast<std::uint32_t>(std::hash<std::string_view>()(callsign));
    std::uint64_t& slot = slots_[slotOf(callsign, hash)];
    if (slot == 0) {
        stations_.push_back(station);
        slot = std::uint64_t{hash} << 32 | stations_.size();
    } else {
        // The record replaced stays in its block, unused.
        Station& before = stations_[static_cast<std::uint32_t>(slot) - 1];
        replacedLine = before.line;
        recordBytes_ -= before.record.size();
        before = station;
    }
    recordBytes_ += size;
    return true;
}

std::vector<ModuleEntry> StationTable::entries() const {
    std::vector<ModuleEntry> entries;
    entries.reserve(stations_.size());
    for (const Station& station : stations_)
        entries.push_back({station.record.substr(2, station.callsignLength), station.record});
    return entries;
}

}  // namespace callbookbuild
