/* Stand-in callbook providers for the host and checker tests: one source, built once for
   each STANDIN_<FAULT> below, each variant a module of its own. They answer for the
   callsign ZX1STA with a record of their own, and every variant but "correct" gets one
   rule of the contract wrong (or, for the host's tests, answers something a host must
   cope with). A few variants are correct providers of unusual shapes (slow, talkative,
   knowing a callsign and its shorter form, or the callsign with "/X" after it, a record
   over 64 KiB), which every check must pass. */
#if !defined(_WIN32)
#define _POSIX_C_SOURCE 200809L
#endif
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>
#endif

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

#if defined(STANDIN_WRONG_NAME)
#define LookupCall LookupCallA /* the export a host binds is missing */
#endif

static const char key[] = "ZX1STA";
#if defined(STANDIN_KNOWS_SHORTER)
/* A second station whose callsign is the first one's without its last letter. */
static const char shorterKey[] = "ZX1ST";
static const char shorterRecord[] =
    "\x01\x02"
    "ZX1ST"
    "\x01\x03"
    "Bea"
    "\x01\xFF"
    "The shorter one";
#endif

#if defined(STANDIN_MALFORMED)
/* Bytes before the first separator, a text that is literally \x80, control bytes that a
   terminal would act on, and a separator with no code before the NUL. */
static const char record[] =
    "lead\x01\x02ZX1STA\x01\x10"
    "back\\x80slash\x01\x12\x1B[31mred\x01";
#elif defined(STANDIN_LARGE_RECORD)
#define STANDIN_LARGE_SIZE 100000
static char record[STANDIN_LARGE_SIZE];
#elif defined(STANDIN_BAD_LATITUDE)
/* A latitude out of range beside a good longitude. */
static const char record[] = "\x01\x02"
                             "ZX1STA"
                             "\x01\x03"
                             "Ada"
                             "\x01\x0D"
                             "95.500"
                             "\x01\x0E"
                             "27.850"
                             "\x01\x0F"
                             "JO62QM";
#elif defined(STANDIN_CONTROL_CHARACTERS)
/* Values with bytes a reader of a log could split on: a line break in the city, CR LF in
   the postal address (which ADIF's ADDRESS may hold), an escape in the e-mail address, a
   DEL in the web page, and an 8-bit byte in the family name, which is no control. */
static const char record[] = "\x01\x02"
                             "ZX1STA"
                             "\x01\x03"
                             "Ada"
                             "\x01\x04"
                             "Stand\xE9n"
                             "\x01\x09"
                             "Test\nville"
                             "\x01\x10"
                             "Main st. 1\r\nTestville"
                             "\x01\x11"
                             "ada\x1B[2J@standin.test"
                             "\x01\x0F"
                             "JO62QM"
                             "\x01\x12"
                             "standin.test/\x7F/";
#elif defined(STANDIN_RECORD_OVER_64K)
/* A correct provider whose record is larger than 64 KiB (200,000 bytes and its NUL), built
   when the module is loaded, before any call. */
static char record[200001];
__attribute__((constructor)) static void buildRecord(void) {
    memset(record, 'x', sizeof record - 1);
    memcpy(record, "\x01\x02ZX1STA\x01\xFF", 10);
}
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

#if defined(STANDIN_KNOWS_UNKNOWN_X)
/* A correct provider that knows the station whose callsign is ZX1STA/X too. */
static const char strokeKey[] = "ZX1STA/X";
static const char strokeRecord[] =
    "\x01\x02"
    "ZX1STA/X"
    "\x01\x03"
    "Xavier";
#endif

#if defined(STANDIN_RELOAD_CHANGES)
/* Answers with another record once it has been loaded before in the process. */
static int loadedBefore;
static const char laterRecord[] =
    "\x01\x02"
    "ZX1STA"
    "\x01\x03"
    "Later";
#if defined(_WIN32)
BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
    (void)module;
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH) {
        loadedBefore = GetEnvironmentVariableA("STANDIN_RELOAD_CHANGES_SEEN", NULL, 0) > 0;
        SetEnvironmentVariableA("STANDIN_RELOAD_CHANGES_SEEN", "1");
    }
    return TRUE;
}
#else
__attribute__((constructor)) static void noteLoad(void) {
    loadedBefore = getenv("STANDIN_RELOAD_CHANGES_SEEN") != NULL;
    setenv("STANDIN_RELOAD_CHANGES_SEEN", "1", 1);
}
#endif
#endif

#if defined(STANDIN_THREAD_CRASHES_AFTER_UNLOAD)
/* Starts a thread at load that wakes every millisecond and is never stopped: once the
   module is unloaded, its next wake-up runs code that is gone. */
#if defined(_WIN32)
static DWORD WINAPI ticker(LPVOID unused) {
    (void)unused;
    for (;;) Sleep(1);
    return 0;
}
BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
    (void)module;
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH) {
        HANDLE thread = CreateThread(NULL, 0, ticker, NULL, 0, NULL);
        if (thread != NULL) CloseHandle(thread);
    }
    return TRUE;
}
#else
#include <pthread.h>
static void* ticker(void* unused) {
    struct timespec tick;
    (void)unused;
    tick.tv_sec = 0;
    tick.tv_nsec = 1000000L;
    for (;;) nanosleep(&tick, NULL);
    return NULL;
}
__attribute__((constructor)) static void startTicker(void) {
    pthread_t thread;
    if (pthread_create(&thread, NULL, ticker, NULL) == 0) pthread_detach(thread);
}
#endif
#endif

#if defined(STANDIN_HANG_ON_LOAD)
/* Never returns from being loaded. */
#if defined(_WIN32)
BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
    (void)module;
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH)
        for (;;) Sleep(INFINITE); /* blocks, burning no processor time */
    return TRUE;
}
#else
__attribute__((constructor)) static void hangOnLoad(void) {
    for (;;) pause(); /* blocks, burning no processor time */
}
#endif
#endif

#if defined(STANDIN_LEAVES_HELPER) && !defined(_WIN32)
/* Starts a process at load that outlives the host's use of the module, holding whatever
   the host's process had open. */
__attribute__((constructor)) static void leaveHelper(void) {
    if (fork() == 0) {
        sleep(40);
        _exit(0);
    }
}
#endif

#if defined(STANDIN_CLOSES_STD_HANDLES)
/* Closes the process's standard output and error when it is loaded. */
#if defined(_WIN32)
BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
    (void)module;
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH) {
        CloseHandle(GetStdHandle(STD_OUTPUT_HANDLE));
        CloseHandle(GetStdHandle(STD_ERROR_HANDLE));
        SetStdHandle(STD_OUTPUT_HANDLE, NULL);
        SetStdHandle(STD_ERROR_HANDLE, NULL);
    }
    return TRUE;
}
#else
__attribute__((constructor)) static void closeStandardHandles(void) {
    close(1);
    close(2);
}
#endif
#endif

#if defined(STANDIN_IGNORES_SIGPIPE)
/* As a provider that talks to a server may: a closed connection is not to end the
   process. (On Windows, which has no SIGPIPE, Ctrl-C.) */
#include <signal.h>
__attribute__((constructor)) static void ignoreBrokenPipes(void) {
#if defined(_WIN32)
    signal(SIGINT, SIG_IGN);
#else
    signal(SIGPIPE, SIG_IGN);
#endif
}
#endif

#if defined(STANDIN_PRINTS)
__attribute__((constructor)) static void greet(void) {
    printf("standin loaded\n{\"not\": \"a report\"}\n");
    fflush(stdout);
    fprintf(stderr, "result fail from the provider\n");
}
#endif

#if defined(STANDIN_SLOW) || defined(STANDIN_LAZY_INIT_RACE) || defined(STANDIN_BLOCKS)
static void pauseFor(int milliseconds) {
#if defined(_WIN32)
    Sleep((DWORD)milliseconds);
#else
    struct timespec pause;
    pause.tv_sec = 0;
    pause.tv_nsec = (long)milliseconds * 1000000L;
    nanosleep(&pause, NULL);
#endif
}
#endif

#if defined(STANDIN_STATIC_SCRATCH) || defined(STANDIN_CACHED_POINTER) || \
    defined(STANDIN_POOL_OF_16)
/* Inside a race window: gives the processor to another thread, so that the race shows on
   one core as on many. */
static void yieldNow(void) {
#if defined(_WIN32)
    SwitchToThread();
#else
    sched_yield();
#endif
}
#endif

#if defined(STANDIN_CACHED_POINTER)
/* The callsign of the last call, kept across calls. */
static const char* volatile lastCall;
#endif
#if defined(STANDIN_POOL_OF_16)
/* Sixteen buffers taken in turn: enough for sixteen calls at once, not for more. */
static char pool[16][80];
static volatile unsigned poolNext;
#endif

static int sameAsKey(const char* call) {
#if defined(STANDIN_STRIPS_LINE_ENDING)
    /* Takes a callsign with a line ending still on it for the callsign. */
    size_t length = strlen(call);
    while (length > 0 && (call[length - 1] == '\n' || call[length - 1] == '\r')) --length;
    return length == sizeof key - 1 && memcmp(call, key, length) == 0;
#elif defined(STANDIN_STRIPS_PREFIX)
    /* Takes "F/ZX1STA" for ZX1STA. */
    const char* stroke = strchr(call, '/');
    return strcmp(call, key) == 0 || (stroke != NULL && strcmp(stroke + 1, key) == 0);
#elif defined(STANDIN_STRIPS_SSID)
    /* Takes "ZX1STA-9" for ZX1STA. */
    const char* dash = strrchr(call, '-');
    size_t length = dash != NULL ? (size_t)(dash - call) : strlen(call);
    return length == sizeof key - 1 && memcmp(call, key, length) == 0;
#elif defined(STANDIN_CASE_BLIND)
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
    strncpy(scratch, call, sizeof scratch - 1);
    yieldNow();
    return strcmp(scratch, key) == 0;
#elif defined(STANDIN_CACHED_POINTER)
    lastCall = call;
    yieldNow();
    return strcmp(lastCall, key) == 0;
#elif defined(STANDIN_POOL_OF_16)
    char* mine = pool[poolNext++ % 16];
    strncpy(mine, call, sizeof pool[0] - 1);
    yieldNow();
    return strcmp(mine, key) == 0;
#elif defined(STANDIN_MATCHES_TRANSPOSED)
    /* Takes a callsign with two neighbouring characters swapped for the key. */
    size_t i, length = strlen(call);
    if (strcmp(call, key) == 0) return 1;
    if (length != sizeof key - 1) return 0;
    for (i = 0; i + 1 < length; ++i) {
        char swapped[sizeof key];
        memcpy(swapped, call, sizeof key);
        swapped[i] = call[i + 1];
        swapped[i + 1] = call[i];
        if (strcmp(swapped, key) == 0) return 1;
    }
    return 0;
#elif defined(STANDIN_MATCHES_LOOK_ALIKE)
    /* Takes O, Q and 0 for one another, and I for 1. */
    size_t i;
    for (i = 0;; ++i) {
        char a = call[i], b = key[i];
        if (a == 'O' || a == 'Q') a = '0';
        if (b == 'O' || b == 'Q') b = '0';
        if (a == 'I') a = '1';
        if (b == 'I') b = '1';
        if (a != b) return 0;
        if (a == '\0') return 1;
    }
#elif defined(STANDIN_MATCHES_WILDCARD)
    /* A trailing '*' matches the rest of the key. */
    size_t length = strlen(call);
    if (length > 0 && call[length - 1] == '*') return strncmp(call, key, length - 1) == 0;
    return strcmp(call, key) == 0;
#elif defined(STANDIN_CRASH_ON_PERCENT)
    /* Formats the callsign as a printf format: a '%' in it reads and writes through
       whatever the arguments' places hold. Made certain here. */
    if (strchr(call, '%') != NULL) *(volatile int*)(void*)0 = 1;
    return strcmp(call, key) == 0;
#elif defined(STANDIN_KNOWS_UNKNOWN_X)
    return strcmp(call, key) == 0;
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
#if defined(STANDIN_SLOW)
    /* About a millisecond a call, as a provider that asks a server takes longer. */
    pauseFor(1);
#endif
#if defined(STANDIN_PRINTS)
    printf("LookupCall(%.40s)\nresult pass and more noise\n", call);
#endif
#if defined(STANDIN_EXITS)
    /* Gives up in the middle of its caller's run, as a provider that ends the process on an
       error of its own does. */
    exit(0);
#endif
#if defined(STANDIN_APPENDS_TO_LOG)
    {
        /* Once, adds a contact to the file the context names, as a logging program does to
           its log while the caller fills it. */
        static int appended = 0;
        if (!appended) {
            FILE* log = fopen(context, "ab");
            appended = 1;
            if (log != NULL) {
                fputs("<CALL:6>ZX1NEW <EOR>\n", log);
                fclose(log);
            }
        }
    }
#endif
#if defined(STANDIN_BLOCKS)
    {
        /* Creates the file the context names, to say the caller's run is under way, and
           waits to be ended. */
        FILE* mark = fopen(context, "wb");
        if (mark != NULL) fclose(mark);
        for (;;) pauseFor(100);
    }
#endif
#if defined(STANDIN_INSTALLS_SIGNAL_HANDLER)
    /* "Protects" itself from its own faults, and leaves the handler to the host. */
#if defined(_WIN32)
    SetUnhandledExceptionFilter(NULL);
    SetUnhandledExceptionFilter((LPTOP_LEVEL_EXCEPTION_FILTER)(void*)&LookupCall);
#else
    {
        struct sigaction action;
        memset(&action, 0, sizeof action);
        action.sa_handler = SIG_IGN;
        sigaction(SIGSEGV, &action, NULL);
    }
#endif
#endif
#if defined(STANDIN_BLANK_CONTEXT_IS_EMPTY)
    {
        /* Takes a context of blanks for an empty one. */
        const char* c = context;
        while (*c == ' ') ++c;
        if (*c == '\0') return 2;
    }
#endif
#if defined(STANDIN_CONTEXT_STACK_COPY)
    {
        /* Keeps a copy of the context in a fixed buffer on the stack. */
        char copy[256];
        volatile char* keep = copy;
        strcpy(copy, context);
        (void)keep[0];
    }
#endif
#if defined(STANDIN_WRITES_AND_RESTORES_CALL)
    {
        /* "Normalises" the callsign in place for a moment, and puts it back. */
        volatile char* first = (volatile char*)(void*)call;
        const char saved = first[0];
        first[0] = (char)(saved | 0x20);
        first[0] = saved;
    }
#endif
#if defined(STANDIN_WRITES_AND_RESTORES_CONTEXT)
    {
        volatile char* first = (volatile char*)(void*)context;
        const char saved = first[0];
        first[0] = 'x';
        first[0] = saved;
    }
#endif
#if defined(STANDIN_FAILS_AFTER_MANY)
    {
        /* Goes wrong after 100,000 calls: a counter that runs over, a cache that fills. */
        static volatile long calls;
        if (++calls > 100000 && strcmp(call, key) == 0) return 1;
    }
#endif
    if (context[0] == '\0') {
#if defined(STANDIN_HANG_ON_EMPTY_CONTEXT)
#if defined(_WIN32)
        for (;;) Sleep(INFINITE); /* blocks, burning no processor time */
#else
        for (;;) pause(); /* blocks, burning no processor time */
#endif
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
#if defined(STANDIN_KNOWS_SHORTER)
    if (strcmp(call, shorterKey) == 0) {
        if ((int)sizeof shorterRecord >= bufferSize) return 3;
        memcpy(buffer, shorterRecord, sizeof shorterRecord);
        return 0;
    }
#endif
    if (!sameAsKey(call)) {
#if defined(STANDIN_FAILURE_WRITES_LARGE)
        if (bufferSize > 8192) buffer[4096] = '\0';
#endif
#if defined(STANDIN_KNOWS_UNKNOWN_X)
        if (strcmp(call, strokeKey) == 0) {
            if ((int)sizeof strokeRecord >= bufferSize) return 3;
            memcpy(buffer, strokeRecord, sizeof strokeRecord);
            return 0;
        }
#endif
#if defined(STANDIN_EXITS_ON_UNKNOWN)
        exit(3); /* gives up on the whole process */
#endif
#if defined(STANDIN_WRITES_ON_FAILURE)
        buffer[0] = '\0';
#elif defined(STANDIN_CRASH_ON_UNKNOWN)
        *(volatile int*)(void*)0 = 1;
#endif
        return 1;
    }
#if defined(STANDIN_NEEDS_TWO_MEBIBYTES)
    /* Asks for more room than a host that grows its buffer to 1 MiB offers. */
    if (bufferSize <= 2 * 1024 * 1024) return 3;
#endif
#if defined(STANDIN_ACCEPTS_SIZE_N)
    if (n > bufferSize) return 3;
#elif defined(STANDIN_SIZE_WRAPS)
    /* Room for the NUL added to the size, which wraps at the top of the range. */
    if ((int)((unsigned)bufferSize + 1u) <= n + 1) return 3;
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
#if defined(STANDIN_LAZY_INIT_RACE)
    {
        /* Builds its record on the first call, and says so before it is done. */
        static volatile int ready = 0;
        static char built[sizeof record];
        if (!ready) {
            ready = 1;
            pauseFor(200); /* fetching the record from somewhere slow */
            memcpy(built, record, sizeof record);
        }
        memcpy(buffer, built, (size_t)n);
        return 0;
    }
#endif
#if defined(STANDIN_LEAVES_BYTE_BEFORE_NUL)
    /* Copies the record but its last byte, and then its NUL. */
    memcpy(buffer, record, (size_t)n - 2);
    buffer[n - 1] = '\0';
    return 0;
#endif
#if defined(STANDIN_RELOAD_CHANGES)
    if (loadedBefore) {
        if ((int)sizeof laterRecord >= bufferSize) return 3;
        memcpy(buffer, laterRecord, sizeof laterRecord);
        return 0;
    }
#endif
    memcpy(buffer, record, (size_t)n);
#if defined(STANDIN_WRITES_PAST_N)
    buffer[n] = '!';
#endif
#if defined(STANDIN_WRITES_END_OF_LARGE)
    if (bufferSize > 4096) buffer[bufferSize - 1] = '#';
#endif
#if defined(STANDIN_WRITES_WHEN_UNALIGNED)
    if (((uintptr_t)buffer & 7) != 0) buffer[n] = '!';
#endif
#if defined(STANDIN_CHANGES_X87)
    {
        const unsigned short single = 0x007F; /* single precision, all exceptions masked */
        __asm__ volatile("fldcw %0" : : "m"(single));
    }
#endif
#if defined(STANDIN_CHANGES_MXCSR)
    {
        unsigned int mxcsr;
        __asm__ volatile("stmxcsr %0" : "=m"(mxcsr));
        mxcsr |= 0x8040u; /* flush to zero, denormals are zero */
        __asm__ volatile("ldmxcsr %0" : : "m"(mxcsr));
    }
#endif
#if defined(STANDIN_CLOBBERS_REGISTER)
    /* Overwrites a register the convention obliges it to keep, without saving it. */
#if defined(__i386__)
    __asm__ volatile("xorl %%ebp, %%ebp" : : : "memory");
#else
    __asm__ volatile("xorl %%r12d, %%r12d" : : : "memory");
#endif
#endif
#if defined(STANDIN_SETS_DIRECTION_FLAG)
    __asm__ volatile("std" : : : "memory");
#endif
    return 0;
}
