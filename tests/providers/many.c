/* A stand-in provider that knows many stations, for filling logs: every callsign of 3 to
   20 upper-case letters, digits and strokes is found, except those that begin with N0.
   The record is made from the callsign:
     - a callsign that begins with S has a southern latitude and a western longitude;
     - one that begins with X has a latitude and a longitude that are not in range;
     - one that begins with E has no given name and no e-mail address;
     - every other one is at 51.275, 27.850.
   Stateless and reentrant like any provider. */
#include <stdio.h>
#include <string.h>

#if defined(_WIN32)
#define MANY_EXPORT __declspec(dllexport) __cdecl
#else
#define MANY_EXPORT __attribute__((visibility("default")))
#endif

static int knows(const char* call, size_t* length) {
    size_t n = 0;
    for (; call[n] != '\0'; ++n) {
        const char c = call[n];
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/')) return 0;
        if (n == 20) return 0;
    }
    *length = n;
    return n >= 3 && !(call[0] == 'N' && call[1] == '0');
}

MANY_EXPORT int LookupCall(const char* context, const char* call, char* buffer, int bufferSize) {
    char record[512];
    size_t length = 0;
    int n;
    const char* lat = "51.275";
    const char* lon = "27.850";
    const char* given = "Ada";
    const char* email = "ada@standin.test";
    if (context[0] == '\0') return 2;
    if (!knows(call, &length)) return 1;
    if (call[0] == 'S') {
        lat = "-33.868";
        lon = "-70.650";
    } else if (call[0] == 'X') {
        lat = "north";
        lon = "200.000";
    } else if (call[0] == 'E') {
        given = "";
        email = "";
    }
    n = snprintf(record, sizeof record,
                 "\001\002%s\001\003%s\001\004Standin\001\005A.\001\006\001\00719700101"
                 "\001\010Main 1\001\011Testville\001\01212345\001\013\001\014"
                 "\001\015%s\001\016%s\001\017JO62QM\001\020%s%sStandin, Main st. 1, Testville"
                 "\001\021%s\001\022standin.test/%s/\001\023\001\024\001\377Many stations",
                 call, given, lat, lon, given, given[0] != '\0' ? " " : "", email, call);
    if (n < 0 || (size_t)n >= sizeof record) return 1;
    if (n + 1 >= bufferSize) return 3;
    memcpy(buffer, record, (size_t)n + 1);
    return 0;
}
