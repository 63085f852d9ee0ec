// The station table a built module's LookupCall answers from: buckets chosen by a hash of
// the callsign, each holding its stations' keys and records. code/lookup.c reads it; its
// comment there describes the bytes.
#ifndef ORLIXCALLBOOK_BUILD_LOOKUP_TABLE_HPP
#define ORLIXCALLBOOK_BUILD_LOOKUP_TABLE_HPP

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "module_image.hpp"

namespace callbookbuild {

// The hash code/lookup.c takes of a callsign's bytes before choosing its bucket and its
// filter bit: the bytes and the NUL as 64-bit little-endian words, folded.
std::uint64_t callsignHash(std::string_view callsign);

// The bucket count for a table of `stations`: one a station (one for none).
std::uint32_t bucketCount(std::size_t stations);

// The bucket of `hash` among `buckets`, as code/lookup.c chooses it: the high half of its
// product with a constant, scaled to the count.
std::uint32_t bucketOf(std::uint64_t hash, std::uint32_t buckets);

// The bit that `hash` sets in its bucket's filter among `buckets`: one of its 16, chosen by
// the 4 bits of that scaled number below the bucket's.
std::uint32_t filterBitOf(std::uint64_t hash, std::uint32_t buckets);

// Appends the table for `entries` to `file`, at most `limit` bytes long; `room` is what the
// caller will add after it, so that the file is allocated once.
// False with `error` set, and `file` as it was, when an entry cannot be stored (see
// buildModuleImage) or the table would be longer than `limit`.
bool appendLookupTable(const std::vector<ModuleEntry>& entries, std::uint64_t limit,
                       std::size_t room, std::string& file, std::string& error);

}  // namespace callbookbuild

#endif  // ORLIXCALLBOOK_BUILD_LOOKUP_TABLE_HPP
