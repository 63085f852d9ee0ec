// A C++ host built the MSVC way that declares LookupCall itself, without C linkage: it
// binds the decorated name (ordinal 1) through OrlixCallBook.lib. No C runtime; the exit
// status says which check failed, 0 none.
int __cdecl LookupCall(const char* context, const char* call, char* buffer, int bufferSize);

#include "expected_record.h"

extern "C" int start() {
    static const char expected[] = ORLIXTEST_EXPECTED_RECORD;
    char buffer[300];
    for (char& byte : buffer) byte = 'Z';
    if (LookupCall("msvc", "QZ7KVM", buffer, sizeof buffer) != 0) return 10;
    for (int i = 0; i < ORLIXTEST_RECORD_SIZE; ++i)
        if (buffer[i] != expected[i]) return 11;
    if (buffer[ORLIXTEST_RECORD_SIZE] != 'Z') return 12;
    if (LookupCall("msvc", "QZ7KVM ", buffer, sizeof buffer) != 1) return 13;
    if (LookupCall("msvc", "QZ7KVM", buffer, ORLIXTEST_RECORD_SIZE) != 3) return 14;
    return 0;
}
