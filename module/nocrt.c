/* The memory routines that a compiler may call on its own (for a fixed-size copy, or for
   any copy or fill in an unoptimised build). The Windows module links no C runtime, so
   it carries these itself; the build keeps only those that are called. */
#include <stddef.h>

void* memcpy(void* destination, const void* source, size_t count) {
    unsigned char* to = (unsigned char*)destination;
    const unsigned char* from = (const unsigned char*)source;
    while (count--) *to++ = *from++;
    return destination;
}

void* memset(void* destination, int value, size_t count) {
    unsigned char* to = (unsigned char*)destination;
    while (count--) *to++ = (unsigned char)value;
    return destination;
}
