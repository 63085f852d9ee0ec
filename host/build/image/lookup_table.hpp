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

// The bits of the bucket count for a table of `stations`: a power of two of buckets, from
// two thirds to four thirds of one a station (one bucket for one station).
unsigned bucketBits(std::size_t stations);

// The bucket of `hash` among 2 to the power `bits` buckets (bits 0 to 28), as code/lookup.c
// chooses it: the top bits of its product with a constant.
std::uint32_t bucketOf(std::uint64_t hash, unsigned bits);

// The bit that `hash` sets in its bucket's filter among 2 to the power `bits` buckets: one
// of its 16, chosen by the 4 bits of that product below the bucket's.
std::uint32_t filterBitOf(std::uint64_t hash, unsigned bits);

// Appends the table for `entries` to `file`, at most `limit` bytes long; `room` is what the
// caller will add after it, so that the file is allocated once.
// False with `error` set, and `file` as it was, when an entry cannot be stored (see
// buildModuleImage) or the table would be longer than `limit`.
bool appendLookupTable(const std::vector<ModuleEntry>& entries, std::uint64_t limit,
                       std::size_t room, std::string& file, std::string& error);

}  // namespace callbookbuild

#endif  // ORLIXCALLBOOK_BUILD_LOOKUP_TABLE_HPP
