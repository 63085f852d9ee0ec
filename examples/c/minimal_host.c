/* A minimal host in C: looks a callsign up and prints each field's code and text. */
#include <stdio.h>
#include <string.h>

#include "OrlixCallBook.h"

int main(int argc, char** argv) {
    const char* call = argc > 1 ? argv[1] : "QZ7KVM";
    char record[256];
    int result = LookupCall("minimal-host", call, record, (int)sizeof record);
    if (result != LookupFound) {
        fprintf(stderr, "%s: lookup result %d\n", call, result);
        return result;
    }
    /* Every field is 0x01, a code byte, then text up to the next 0x01 or the NUL. */
    for (const char* field = strchr(record, CallbookFieldSeparator); field != NULL;) {
        unsigned code = (unsigned char)field[1];
        if (code == 0) break; /* a separator with no code ends the record */
        const char* text = field + 2;
        const char* next = strchr(text, CallbookFieldSeparator);
        int length = (int)(next != NULL ? (size_t)(next - text) : strlen(text));
        printf("0x%02X %.*s\n", code, length, text);
        field = next;
    }
    return 0;
}
