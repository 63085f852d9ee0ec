/* A C host built the MSVC way against OrlixCallBook.lib: through the header, with no C
   runtime (the entry point is start). The exit status says which check failed, 0 none. */
#include "OrlixCallBook.h"
#include "expected_record.h"

static int same(const char* a, const char* b, int count) {
    int i;
    for (i = 0; i < count; ++i)
        if (a[i] != b[i]) return 0;
    return 1;
}

int start(void) {
    static const char expected[] = ORLIXTEST_EXPECTED_RECORD;
    char buffer[300];
    int i;
    for (i = 0; i < (int)sizeof buffer; ++i) buffer[i] = 'Z';
    if (LookupCall("msvc", "QZ7KVM", buffer, ORLIXTEST_RECORD_SIZE) != LookupBufferTooSmall)
        return 10;
    if (buffer[0] != 'Z') return 11;
    if (LookupCall("msvc", "QZ7KVM", buffer, ORLIXTEST_RECORD_SIZE + 1) != LookupFound) return 12;
    if (!same(buffer, expected, ORLIXTEST_RECORD_SIZE)) return 13;
    if (buffer[ORLIXTEST_RECORD_SIZE] != 'Z') return 14;
    if (LookupCall("msvc", "qz7kvm", buffer, (int)sizeof buffer) != LookupNotFound) return 15;
    if (LookupCall("", "QZ7KVM", buffer, (int)sizeof buffer) != LookupNoContext) return 16;
    return 0;
}
