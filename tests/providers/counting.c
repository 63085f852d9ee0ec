/* A stand-in provider that counts the times each callsign is asked: it knows every
   callsign, and the city of its record (the QTH a filled log gets) is "asked N" the Nth
   time that callsign is asked. A host that asks once for each distinct callsign fills
   every contact with "asked 1". It keeps counts for 64 callsigns of up to 31 bytes (the
   rest all share one count), and is not reentrant: it is for hosts that ask from one
   thread, not for the checker. Built with COUNTING_PAUSES (standin-counting-slow), each
   lookup takes a millisecond, so that a host's threads meet while one is asking. */
#if defined(COUNTING_PAUSES) && !defined(_WIN32)
#define _POSIX_C_SOURCE 199309L /* nanosleep */
#endif
#include <stdio.h>
#include <string.h>

#if defined(COUNTING_PAUSES)
#if defined(_WIN32)
#include <windows.h>
#else
#include <time.h>
#endif
#endif

#if defined(_WIN32)
#define COUNTING_EXPORT __declspec(dllexport) __cdecl
#else
#define COUNTING_EXPORT __attribute__((visibility("default")))
#endif

enum { kCalls = 64, kCallBytes = 32 };

static char calls[kCalls][kCallBytes];
static unsigned counts[kCalls + 1]; /* the last one for every callsign not kept */
static int kept;

/* The count of `call`, kept or shared. */
static unsigned* countOf(const char* call) {
    int i;
    if (strlen(call) >= kCallBytes) return &counts[kCalls];
    for (i = 0; i < kept; ++i)
        if (strcmp(calls[i], call) == 0) return &counts[i];
    if (kept == kCalls) return &counts[kCalls];
    strcpy(calls[kept], call);
    return &counts[kept++];
}

COUNTING_EXPORT int LookupCall(const char* context, const char* call, char* buffer,
                               int bufferSize) {
    char city[24];
    int length;
    unsigned* count;
    if (context[0] == '\0') return 2;
#if defined(COUNTING_PAUSES)
    {
#if defined(_WIN32)
        Sleep(1);
#else
        struct timespec pause = {0, 1000000L};
        nanosleep(&pause, NULL);
#endif
    }
#endif
    count = countOf(call);
    ++*count;
    snprintf(city, sizeof city, "asked %u", *count);
    /* Callsign and city, each after its separator and code, and the NUL. */
    length = 2 + (int)strlen(call) + 2 + (int)strlen(city);
    if (length + 1 > bufferSize) return 3;
    buffer[0] = '\001';
    buffer[1] = '\002';
    memcpy(buffer + 2, call, strlen(call));
    buffer += 2 + strlen(call);
    buffer[0] = '\001';
    buffer[1] = '\011';
    memcpy(buffer + 2, city, strlen(city) + 1);
    return 0;
}
