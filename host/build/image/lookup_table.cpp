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
// The most bits of the bucket count: the buckets, of 6 bytes each, stay well within a table
// of 32-bit offsets.
constexpr unsigned kMaxBucketBits = 28;
static_assert((std::uint64_t{6} << kMaxBucketBits) < 0xFFFFFFFFu);
// The bits of the hash that choose a bit of a bucket's 16-bit filter, and the filter bit
// also set for keys stored apart.
constexpr unsigned kFilterBits = 4;
constexpr std::uint32_t kKeysApart = 0x8000u;
static_assert(kKeysApart == std::uint32_t{1} << ((1u << kFilterBits) - 1));
// The table's first two numbers, and each bucket's 16-bit filter and 32-bit offset.
constexpr std::size_t kHeader = 8, kBucket = 6;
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

unsigned bucketBits(std::size_t stations) {
    unsigned bits = 0;
    while (bits < kMaxBucketBits && (std::uint64_t{3} << bits) < 2 * std::uint64_t{stations})
        ++bits;
    return bits;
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

std::uint32_t bucketOf(std::uint64_t hash, unsigned bits) {
    return static_cast<std::uint32_t>((hash * kMix) >> (64 - kFilterBits - bits) >> kFilterBits);
}

std::uint32_t filterBitOf(std::uint64_t hash, unsigned bits) {
    return std::uint32_t{1} << (((hash * kMix) >> (64 - kFilterBits - bits)) & 15);
}

bool appendLookupTable(const std::vector<ModuleEntry>& entries, std::uint64_t limit,
                       std::size_t room, std::string& file, std::string& error) {
    // A bucket holds three quarters of a station to one and a half on average. The lookup
    // takes the bucket from the hash's high bits, with no division, and the filter bit from
    // the bits below them.
    const unsigned bits = bucketBits(entries.size());
    const std::uint64_t buckets = std::uint64_t{1} << bits;
    std::uint64_t size = kHeader + kBucket * (buckets + 1) + kPadding;
    std::vector<std::uint32_t> bucket(entries.size());
    std::vector<std::uint16_t> filters(static_cast<std::size_t>(buckets) + 1, 0);
    std::vector<bool> inside(entries.size());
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
        inside[i] = recordHoldsKey(entry.callsign, entry.record);
        size += 4 + entry.record.size() + 1;
        if (!inside[i]) size += 8 + entry.callsign.size() + 1;
        const std::uint64_t hash = callsignHash(entry.callsign);
        bucket[i] = bucketOf(hash, bits);
        filters[bucket[i]] = static_cast<std::uint16_t>(
            filters[bucket[i]] | filterBitOf(hash, bits) | (inside[i] ? 0 : kKeysApart));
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
    appendNumber(file, 64 - kFilterBits - bits, 4);
    appendNumber(file, 0, 4);
    file.resize(base + static_cast<std::size_t>(kHeader + kBucket * (buckets + 1)));
    std::size_t next = 0;
    for (std::uint64_t b = 0; b <= buckets; ++b) {
        const std::size_t at = base + static_cast<std::size_t>(kHeader + kBucket * b);
        put16(file, at, filters[static_cast<std::size_t>(b)]);
        put32(file, at + 2, file.size() - base);
        for (; next < order.size() && bucket[order[next]] == b; ++next) {
            const ModuleEntry& entry = entries[order[next]];
            const std::uint64_t recordSize = entry.record.size() + 1;
            if (inside[order[next]]) {
                appendNumber(file, recordSize, 4);
            } else {
                const std::uint64_t keySize = entry.callsign.size() + 1;
                appendNumber(file, 8 + keySize + recordSize, 4);
                appendNumber(file, 0, 4);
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
