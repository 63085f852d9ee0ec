// Numbers written into a file's bytes in little-endian order, as both PE and ELF store them
// on the targets written here.
#ifndef ORLIXCALLBOOK_BUILD_LITTLE_ENDIAN_HPP
#define ORLIXCALLBOOK_BUILD_LITTLE_ENDIAN_HPP

#include <cstddef>
#include <cstdint>
#include <string>

namespace callbookbuild {

// Writes the low `size` bytes of `value` at `at` in `bytes`, which must already hold them.
inline void putNumber(std::string& bytes, std::size_t at, std::uint64_t value, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i)
        bytes[at + i] = static_cast<char>(static_cast<unsigned char>(value >> (8 * i)));
}
inline void put16(std::string& b, std::size_t at, std::uint64_t v) {
    putNumber(b, at, v, 2);
}
inline void put32(std::string& b, std::size_t at, std::uint64_t v) {
    putNumber(b, at, v, 4);
}
inline void put64(std::string& b, std::size_t at, std::uint64_t v) {
    putNumber(b, at, v, 8);
}

// Appends the low `size` bytes of `value`.
inline void appendNumber(std::string& bytes, std::uint64_t value, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i)
        bytes.push_back(static_cast<char>(static_cast<unsigned char>(value >> (8 * i))));
}

// `value` rounded up to a multiple of `alignment`, a power of two.
constexpr std::uint64_t alignUp(std::uint64_t value, std::uint64_t alignment) {
    return (value + alignment - 1) & ~(alignment - 1);
}
static_assert(alignUp(0, 0x1000) == 0 && alignUp(1, 0x1000) == 0x1000 &&
              alignUp(0x1000, 0x1000) == 0x1000);

}  // namespace callbookbuild

#endif  // ORLIXCALLBOOK_BUILD_LITTLE_ENDIAN_HPP
