#include "lookup_table.hpp"

#include <algorithm>
#include <cstddef>
#include <numeric>

#include "little_endian.hpp"

namespace callbookbuild {
namespace {

// The largest record size with its NUL: bufferSize, a signed 32-bit number, must be
// strictly larger.
constexpr std::uint64_t kMaxRecordSize = 0x7FFFFFFEu;
static_assert(kMaxRecordSize + 1 == 0x7FFFFFFF);
// The constants of the callsign's hash.
constexpr std::uint64_t kFold = 0x9E3779B97F4A7C15u, kMix = 0xC2B2AE3D27D4EB4Fu;
// The most buckets: the lookup's spot, 16 a bucket, stays within 32 bits, and the buckets,
// of 6 bytes each, within a table of 32-bit offsets.
constexpr std::uint64_t kMaxBuckets = std::uint64_t{1} << 28;
static_assert(16 * kMaxBuckets <= (std::uint64_t{1} << 32) && 6 * kMaxBuckets < 0xFFFFFFFFu);
// The filter bit also set for a bucket that holds a long entry.
constexpr std::uint32_t kLongEntries = 0x8000u;
// The table's first number, and each bucket's 16-bit filter and 32-bit offset.
constexpr std::size_t kHeader = 8, kBucket = 6;
// A short entry's first number: its record's size with the NUL, below kLong, which begins
// a long entry; the zeros after kLong; the long entry's numbers after them.
constexpr std::uint64_t kLong = 0xFFFF;
constexpr std::size_t kLongZeros = 6, kLongNumbers = 8;
// Zeros after the last entry: the lookup reads a key as one 8-byte word.
constexpr std::size_t kPadding = 8;

// True when `record` begins with the callsign field holding exactly `key`, ended by the
// next field, so that the key need not be stored again: the lookup then compares the asked
// callsign with the record's bytes from the third on.
bool recordHoldsKey(std::string_view key, std::string_view record) {
    if (key.find('\x01') != std::string_view::npos) return false;
    if (record.size() < 2 + key.size() || record[0] != '\x01' || record[1] != '\x02') return false;
    if (record.substr(2, key.size()) != key) return false;
    return record.size() > 2 + key.size() && record[2 + key.size()] == '\x01';
}

std::string shown(std::string_view callsign) {
    std::string text;
    for (const char c : callsign) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            text.push_back(c);
        } else {
            static constexpr char kDigits[] = "0123456789ABCDEF";
            text += "\\x";
            text.push_back(kDigits[byte >> 4]);
            text.push_back(kDigits[byte & 15]);
        }
    }
    return "'" + text + "'";
}

}  // namespace

std::uint32_t bucketCount(std::size_t stations) {
    return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(stations, 1, kMaxBuckets));
}

std::uint64_t callsignHash(std::string_view callsign) {
    // The bytes and the NUL, zero-padded to whole little-endian 64-bit words, folded.
    std::uint64_t folded = 0;
    for (std::size_t at = 0; at <= callsign.size(); at += 8) {
        std::uint64_t word = 0;
        for (std::size_t i = at; i < at + 8 && i < callsign.size(); ++i)
            word |= std::uint64_t{static_cast<unsigned char>(callsign[i])} << (8 * (i - at));
        folded = at == 0 ? word : (folded * kFold) ^ word;
    }
    return folded;
}

namespace {

// The spot of `hash` among 16 * `buckets`: its product's high half scaled to that range.
std::uint64_t spotOf(std::uint64_t hash, std::uint32_t buckets) {
    return ((hash * kMix) >> 32) * (std::uint64_t{16} * buckets) >> 32;
}

}  // namespace

std::uint32_t bucketOf(std::uint64_t hash, std::uint32_t buckets) {
    return static_cast<std::uint32_t>(spotOf(hash, buckets) >> 4);
}

std::uint32_t filterBitOf(std::uint64_t hash, std::uint32_t buckets) {
    return std::uint32_t{1} << (spotOf(hash, buckets) & 15);
}

bool appendLookupTable(const std::vector<ModuleEntry>& entries, std::uint64_t limit,
                       std::size_t room, std::string& file, std::string& error) {
    // A bucket holds one station on average.
    const std::uint64_t buckets = bucketCount(entries.size());
    std::uint64_t size = kHeader + kBucket * (buckets + 1) + kPadding;
    std::vector<std::uint32_t> bucket(entries.size());
    std::vector<std::uint16_t> filters(static_cast<std::size_t>(buckets) + 1, 0);
    std::vector<bool> isShort(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const ModuleEntry& entry = entries[i];
        if (entry.callsign.find('\0') != std::string_view::npos) {
            error = "the callsign " + shown(entry.callsign) + " holds a NUL byte";
            return false;
        }
        if (entry.record.find('\0') != std::string_view::npos) {
            error = "the record of " + shown(entry.callsign) + " holds a NUL byte";
            return false;
        }
        if (entry.record.size() + 1 > kMaxRecordSize) {
            error = "the record of " + shown(entry.callsign) +
                    " is too large: LookupCall returns records of at most " +
                    std::to_string(kMaxRecordSize - 1) + " bytes";
            return false;
        }
        isShort[i] =
            entry.record.size() + 1 < kLong && recordHoldsKey(entry.callsign, entry.record);
        size += 2 + entry.record.size() + 1;
        if (!isShort[i]) size += kLongZeros + kLongNumbers + entry.callsign.size() + 1;
        const std::uint64_t hash = callsignHash(entry.callsign);
        bucket[i] = bucketOf(hash, static_cast<std::uint32_t>(buckets));
        filters[bucket[i]] = static_cast<std::uint16_t>(
            filters[bucket[i]] | filterBitOf(hash, static_cast<std::uint32_t>(buckets)) |
            (isShort[i] ? 0 : kLongEntries));
    }
    if (size > limit) {
        error = "the table of " + std::to_string(entries.size()) + " stations needs " +
                std::to_string(size) + " bytes, more than the " + std::to_string(limit) +
                " this kind of module can hold";
        return false;
    }

    // Bucket by bucket, and by callsign within one, whatever order the entries came in.
    std::vector<std::size_t> order(entries.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (bucket[a] != bucket[b]) return bucket[a] < bucket[b];
        return entries[a].callsign < entries[b].callsign;
    });
    for (std::size_t i = 1; i < order.size(); ++i) {
        if (entries[order[i]].callsign == entries[order[i - 1]].callsign) {
            error = "the callsign " + shown(entries[order[i]].callsign) + " is given twice";
            return false;
        }
    }

    // Offsets count from the table's start.
    const std::size_t base = file.size();
    file.reserve(base + static_cast<std::size_t>(size) + room);
    appendNumber(file, 16 * buckets, 8);
    file.resize(base + static_cast<std::size_t>(kHeader + kBucket * (buckets + 1)));
    std::size_t next = 0;
    for (std::uint64_t b = 0; b <= buckets; ++b) {
        const std::size_t at = base + static_cast<std::size_t>(kHeader + kBucket * b);
        put16(file, at, filters[static_cast<std::size_t>(b)]);
        put32(file, at + 2, file.size() - base);
        for (; next < order.size() && bucket[order[next]] == b; ++next) {
            const ModuleEntry& entry = entries[order[next]];
            const std::uint64_t recordSize = entry.record.size() + 1;
            if (isShort[order[next]]) {
                appendNumber(file, recordSize, 2);
            } else {
                const std::uint64_t keySize = entry.callsign.size() + 1;
                appendNumber(file, kLong, 2);
                file.append(kLongZeros, '\0');
                appendNumber(file, 4 + keySize + recordSize, 4);
                appendNumber(file, keySize, 4);
                file.append(entry.callsign);
                file.push_back('\0');
            }
            file.append(entry.record);
            file.push_back('\0');
        }
    }
    file.append(kPadding, '\0');
    return true;
}

}  // namespace callbookbuild
