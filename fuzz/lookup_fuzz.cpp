// Fuzz target for LookupCall. The input is split into
//   byte 0      flags: bit 0 null context, bit 1 null call, bit 2 null buffer
//   bytes 1-4   bufferSize, little-endian
//   the rest    context, a NUL, then the callsign (all of it context when there is no NUL)
// and each answer is checked against a model of the rules written out here: the result,
// the buffer untouched on failure, and on success the record and its NUL and nothing past
// them. The buffer is a heap block of its own between guard bytes, so AddressSanitizer
// also sees any write beyond it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "OrlixCallBook.h"
#include "support/lookup_cases.hpp"

namespace {

constexpr unsigned char kSentinel = 0xA5;
constexpr std::size_t kGuard = 64;
constexpr std::size_t kMaxCapacity = 1024;

int modelResult(const char* context, const char* call, bool nullBuffer, int bufferSize) {
    if (context == nullptr || context[0] == '\0') return LookupNoContext;
    if (call == nullptr || std::strcmp(call, "QZ7KVM") != 0) return LookupNotFound;
    if (nullBuffer || bufferSize < 235) return LookupBufferTooSmall;
    return LookupFound;
}

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 5) return 0;
    const std::uint8_t flags = data[0];
    const std::uint32_t rawSize =
        static_cast<std::uint32_t>(data[1]) | static_cast<std::uint32_t>(data[2]) << 8 |
        static_cast<std::uint32_t>(data[3]) << 16 | static_cast<std::uint32_t>(data[4]) << 24;
    int bufferSize;
    std::memcpy(&bufferSize, &rawSize, sizeof bufferSize);

    const char* rest = reinterpret_cast<const char*>(data + 5);
    const std::size_t restSize = size - 5;
    const void* nul = std::memchr(rest, '\0', restSize);
    const std::size_t contextSize =
        nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - rest) : restSize;
    const std::string context(rest, contextSize);
    const std::string call = nul != nullptr
                                 ? std::string(rest + contextSize + 1, restSize - contextSize - 1)
                                 : std::string();
    // A call with a NUL inside ends at it, as the C string the module sees.
    const char* contextArg = (flags & 1) ? nullptr : context.c_str();
    const char* callArg = (flags & 2) ? nullptr : call.c_str();
    const bool nullBuffer = (flags & 4) != 0;

    // Real room: as much as bufferSize promises, up to kMaxCapacity.
    const std::size_t capacity =
        bufferSize <= 0 ? 0
                        : std::min<std::size_t>(static_cast<std::size_t>(bufferSize), kMaxCapacity);
    std::vector<unsigned char> block(kGuard + capacity + kGuard, kSentinel);
    unsigned char* room = block.data() + kGuard;
    char* bufferArg = nullBuffer ? nullptr : reinterpret_cast<char*>(room);

    // bufferSize may promise more than the real room. Whenever the lookup may succeed the
    // room holds at least 235 bytes, and a write past the record lands on the sentinel
    // bytes or, beyond the block, on AddressSanitizer's red zone.
    const int result = LookupCall(contextArg, callArg, bufferArg, bufferSize);
    const int expected = modelResult(contextArg, callArg, nullBuffer, bufferSize);
    check(result == expected);

    static const std::string record = orlixtest::expectedRecord();
    const std::size_t written = result == LookupFound ? record.size() : 0;
    check(std::memcmp(room, record.data(), written) == 0);
    for (std::size_t i = 0; i < block.size(); ++i)
        if (i < kGuard || i >= kGuard + written) check(block[i] == kSentinel);
    return 0;
}
