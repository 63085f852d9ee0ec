/* A host linked against the installed library: looks QZ7KVM up and checks the answer.
   Exit status 0 when all is as the header promises. */
#include <OrlixCallBook.h>
#include <stdio.h>
#include <string.h>

#if ORLIXCALLBOOK_VERSION_MAJOR != 1
#error "expected version 1 of the interface"
#endif

int main(void) {
    char record[256];
    LookupCallFunction lookup = &LookupCall;
    int result = lookup("consumer", "QZ7KVM", record, (int)sizeof record);
    if (result != LookupFound) {
        fprintf(stderr, "lookup result %d\n", result);
        return 1;
    }
    if (strlen(record) != 233 || memcmp(record, "\x01\x02QZ7KVM\x01\x03", 9) != 0) {
        fprintf(stderr, "not the record\n");
        return 2;
    }
    if (lookup("consumer", "N0CALL", record, (int)sizeof record) != LookupNotFound) return 3;
    printf("consumer %s: %.6s\n", ORLIXCALLBOOK_VERSION, record + 2);
    return 0;
}
