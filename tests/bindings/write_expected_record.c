/* Writes the expected record and its NUL to the file named, so that the hosts in other
   languages compare against the same bytes as every other test. */
#include <stdio.h>

#include "expected_record.h"

int main(int argc, char** argv) {
    static const char record[] = ORLIXTEST_EXPECTED_RECORD;
    FILE* file = argc == 2 ? fopen(argv[1], "wb") : NULL;
    if (file == NULL) return 1;
    if (fwrite(record, 1, sizeof record, file) != sizeof record) return 1;
    return fclose(file) == 0 ? 0 : 1;
}
