/* A stand-in provider that knows ZX1STA and ends the whole process when asked for any
   other callsign, flushing no stdio buffer (_exit), so that a test sees only what the
   host had already written out. The status it ends with, 99, is none a host program
   gives. */
#include <stdlib.h>
#include <string.h>

#if defined(_WIN32)
#define QUITS_END _Exit
#else
#include <unistd.h>
#define QUITS_END _exit
#endif

#if defined(_WIN32)
#define QUITS_EXPORT __declspec(dllexport) __cdecl
#else
#define QUITS_EXPORT __attribute__((visibility("default")))
#endif

static const char record[] = "\001\002ZX1STA\001\003Ada\001\011Testville";

QUITS_EXPORT int LookupCall(const char* context, const char* call, char* buffer, int bufferSize) {
    if (context[0] == '\0') return 2;
    if (strcmp(call, "ZX1STA") != 0) QUITS_END(99);
    if ((int)sizeof record > bufferSize) return 3;
    memcpy(buffer, record, sizeof record);
    return 0;
}
