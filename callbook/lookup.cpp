// LookupCall: one test of the context, one string comparison and one fixed-size copy.
// It reads only its arguments and constants, so any number of calls may overlap.
#include <cstring>

#include "OrlixCallBook.h"
#include "record.hpp"

static_assert(sizeof(int) == 4, "results and sizes cross the boundary as 32-bit integers");

namespace {

constexpr std::size_t kKeySize = sizeof orlix::kLookupKey;  // with its NUL

// True when `call` is the key. The loop stops at the first byte that differs; since the
// key holds no NUL before its end, that is never past the NUL of a shorter `call`.
bool isKey(const char* call) {
    for (std::size_t i = 0; i < kKeySize; ++i)
        if (call[i] != orlix::kLookupKey[i]) return false;
    return true;
}

}  // namespace

extern "C" int ORLIXCALLBOOK_CDECL LookupCall(const char* context, const char* call, char* buffer,
                                              int bufferSize) {
    if (context == nullptr || context[0] == '\0') return LookupNoContext;
    if (call == nullptr || !isKey(call)) return LookupNotFound;
    if (buffer == nullptr || bufferSize <= static_cast<int>(orlix::kRecordSize))
        return LookupBufferTooSmall;
    // A copy of constant size, which the compiler expands inline at every optimisation
    // level: the Windows module links no C runtime that a memcpy call could resolve to.
    std::memcpy(buffer, orlix::kRecord.bytes, orlix::kRecordSize);
    return LookupFound;
}
