/*
 * Keeps one record per callsign. StationTable::add trims the key, checks the lengths before it
 * takes memory, writes the record into a block, puts the callsign in upper case in place, and asks
 * byCallsign_ whether it is known. The index and stations_ share their numbering: a number in the
 * index is a place in stations_, so a station is replaced where it stands and none is removed.
 */
#include "station_table.hpp"

#include <cstring>

namespace callbookbuild {
namespace {

// Records are put in blocks of this size; a longer one gets a block of its own.
constexpr std::size_t kBlockSize = std::size_t{16} << 20;
static_assert(kBlockSize > kRecordOverhead, "a block holds a record");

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
        // Only ASCII letters change; other bytes pass through as they are.
        out[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return call.size();
}

char* StationTable::allocate(std::size_t size) {
    // What is left of the current block is given up when the record does not fit. With 10 bytes
    // left, a record of 44 opens a block of 16777216, of which 16777172 remain.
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
    if (stations_.size() >= CallsignIndex::kMaxItems) {
        error =
            "the table holds more than " + std::to_string(CallsignIndex::kMaxItems) + " stations";
        return false;
    }
    const auto size = static_cast<std::size_t>(length);
    char* const record = allocate(size);
    // The key is already trimmed here, so normalizeCallsign below writes back as many bytes as
    // writeRecord put there and the next field stays intact.
    writeRecord(fields, record);
    // The callsign stands right after the record's first separator and code.
    const std::size_t callsignLength = normalizeCallsign(fields[kCallsign], record + 2);
    const std::string_view callsign(record + 2, callsignLength);
    const Station station{std::string_view(record, size), callsignLength, line};

    // A new callsign gets the number stations_.size(), the place push_back is about to give it; a
    // known one gives the place it has. The keys are read from the records by number.
    const std::size_t index =
        byCallsign_.findOrAdd(callsign, stations_.size(), [this](std::size_t i) {
            return stations_[i].record.substr(2, stations_[i].callsignLength);
        });
    if (index == stations_.size()) {
        stations_.push_back(station);
    } else {
        // The record replaced stays in its block, unused.
        Station& before = stations_[index];
        replacedLine = before.line;
        // A 50-byte record replaced by one of 44 takes the total down by 50 here and up by 44
        // below.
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
