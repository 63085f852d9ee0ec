/* The floor for callbook-lookup's batch mode: a plain C loop that reads callsigns with
   fgets, looks each up and writes the record with fwrite, as a host would write it by
   hand. */
#include <stdio.h>
#include <string.h>

#include "OrlixCallBook.h"

int main(void) {
    char line[256];
    char record[256];
    while (fgets(line, sizeof line, stdin) != NULL) {
        line[strcspn(line, "\r\n")] = '\0';
        if (LookupCall("batch-floor", line, record, (int)sizeof record) == LookupFound)
            fwrite(record, 1, strlen(record) + 1, stdout);
    }
    return fflush(stdout) == 0 ? 0 : 1;
}
