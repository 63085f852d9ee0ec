// Words read from bytes at any alignment, in the machine's byte order: how the walk and the
// fill compare names and tags several bytes at a time, and read the heads of packed values.
#ifndef ORLIX_ADIF_WORDS_HPP
#define ORLIX_ADIF_WORDS_HPP

#include <cstdint>
#include <cstring>

namespace adif::detail {

inline std::uint32_t load32(const char* at) {
    std::uint32_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

inline std::uint64_t load64(const char* at) {
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

}  // namespace adif::detail

#endif  // ORLIX_ADIF_WORDS_HPP
