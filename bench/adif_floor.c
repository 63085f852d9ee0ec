/* The floor for callbook-lookup --adif: a plain copy of the log FILE to standard output
   with fread and fwrite, as fast as a program that changes nothing can pass it on. */
#include <stdio.h>

int main(int argc, char** argv) {
    static char block[1 << 16];
    size_t got;
    FILE* in;
    if (argc != 2 || (in = fopen(argv[1], "rb")) == NULL) return 66;
    while ((got = fread(block, 1, sizeof block, in)) > 0)
        if (fwrite(block, 1, got, stdout) != got) return 74;
    return ferror(in) || fflush(stdout) != 0 ? 74 : 0;
}
