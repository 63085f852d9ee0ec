/* Stand-in callbook providers for the host and checker tests: one source, built once for
   each STANDIN_<FAULT> below, each variant a module of its own. They answer for the
   callsign ZX1STA with a record of their own, and every variant but "correct" gets one
   rule of the contract wrong (or, for the host's tests, answers something a host must
   cope with). */
#include <string.h>

#if defined(_WIN32)
#define STANDIN_EXPORT __declspec(dllexport)
#else
#define STANDIN_EXPORT __attribute__((visibility("default")))
#endif

#if defined(STANDIN_STDCALL) && defined(_WIN32)
#define STANDIN_CONVENTION __stdcall
#else
#define STANDIN_CONVENTION __cdecl
#endif
#if !defined(_WIN32)
#undef STANDIN_CONVENTION
#define STANDIN_CONVENTION
#endif

static const char key[] = "ZX1STA";

#if defined(STANDIN_MALFORMED)
/* Bytes before the first separator, a text that is literally \x80, control bytes that a
   terminal would act on, and a separator with no code before the NUL. */
static const char record[] =
    "lead\x01\x02ZX1STA\x01\x10"
    "back\\x80slash\x01\x12\x1B[31mred\x01";
#elif defined(STANDIN_LARGE_RECORD)
#define STANDIN_LARGE_SIZE 100000
static char record[STANDIN_LARGE_SIZE];
#else
static const char record[] =
    "\x01\x02"
    "ZX1STA"
    "\x01\x03"
    "Ada"
    "\x01\x04"
    "Standin"
    "\x01\x0F"
    "JO62QM"
    "\x01\xFF"
    "A provider for tests";
#endif

#if defined(STANDIN_STATIC_SCRATCH)
static char scratch[64];
#endif

#if defined(STANDIN_HANG_ON_LOAD)
/* Never returns from being loaded. */
#if defined(_WIN32)
#include <windows.h>
BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
    volatile int forever = 1;
    (void)module;
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH)
        while (forever) {
        }
    return TRUE;
}
#else
__attribute__((constructor)) static void hangOnLoad(void) {
    volatile int forever = 1;
    while (forever) {
    }
}
#endif
#endif

static int sameAsKey(const char* call) {
#if defined(STANDIN_CASE_BLIND)
    size_t i;
    for (i = 0;; ++i) {
        char a = call[i], b = key[i];
        if (a >= 'a' && a <= 'z') a = (char)(a - 'a' + 'A');
        if (a != b) return 0;
        if (a == '\0') return 1;
    }
#elif defined(STANDIN_READS_8_BYTES)
    char copy[9];
    memcpy(copy, call, 8); /* reads 8 bytes whatever the string's length */
    copy[8] = '\0';
    return strcmp(copy, key) == 0 || strcmp(call, key) == 0;
#elif defined(STANDIN_FIXED_COPY)
    char copy[16];
    strcpy(copy, call); /* overflows on a callsign of 16 bytes or more */
    return strcmp(copy, key) == 0;
#elif defined(STANDIN_STATIC_SCRATCH)
    /* One buffer for every thread: a call in another thread can overwrite it between the
       copy and the comparison. */
    volatile int spin;
    strncpy(scratch, call, sizeof scratch - 1);
    for (spin = 0; spin < 200; ++spin) {
    }
    return strcmp(scratch, key) == 0;
#else
    return strcmp(call, key) == 0;
#endif
}

STANDIN_EXPORT int STANDIN_CONVENTION LookupCall(const char* context, const char* call,
                                                 char* buffer, int bufferSize) {
    const int n = (int)sizeof record; /* the record and its NUL */
#if defined(STANDIN_LARGE_RECORD)
    if (record[0] == '\0') {
        memset(record, 'x', sizeof record - 1);
        memcpy(record, "\x01\x02ZX1STA\x01\xFF", 10);
    }
#endif
    if (context[0] == '\0') {
#if defined(STANDIN_HANG_ON_EMPTY_CONTEXT)
        volatile int forever = 1;
        while (forever) {
        }
#endif
        return 2;
    }
#if defined(STANDIN_SIZE_BEFORE_CALL)
    if (n >= bufferSize) return 3;
#endif
#if defined(STANDIN_TRUNCATES_CALL)
    /* "Normalises" the callsign in place, in memory the host owns. */
    if (strlen(call) > sizeof key - 1) ((char*)call)[sizeof key - 1] = '\0';
#endif
    if (!sameAsKey(call)) {
#if defined(STANDIN_WRITES_ON_FAILURE)
        buffer[0] = '\0';
#elif defined(STANDIN_CRASH_ON_UNKNOWN)
        *(volatile int*)(void*)0 = 1;
#endif
        return 1;
    }
#if defined(STANDIN_ACCEPTS_SIZE_N)
    if (n > bufferSize) return 3;
#else
    if (n >= bufferSize) return 3;
#endif
#if defined(STANDIN_ANSWERS_7)
    return 7;
#endif
#if defined(STANDIN_NO_NUL)
    memcpy(buffer, record, (size_t)n - 1); /* the record without its NUL */
    return 0;
#endif
    memcpy(buffer, record, (size_t)n);
#if defined(STANDIN_WRITES_PAST_N)
    buffer[n] = '!';
#endif
    return 0;
}
