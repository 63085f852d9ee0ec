/* A stand-in provider that knows many stations, for filling logs: every callsign of 3 to
   20 upper-case letters, digits and strokes is found, except those that begin with N0.
   The record is made from the callsign:
     - a callsign that begins with S has a southern latitude and a western longitude;
     - one that begins with X has a latitude and a longitude that are not in range;
     - one that begins with E has no given name and no e-mail address;
     - every other one is at 51.275, 27.850.
   Stateless and reentrant like any provider. */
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

/* Appends the field `code` with `text` at `at`; the new end. */
static char* field(char* at, int code, const char* text) {
    size_t length = strlen(text);
    *at++ = '\001';
    *at++ = (char)code;
    memcpy(at, text, length);
    return at + length;
}

MANY_EXPORT int LookupCall(const char* context, const char* call, char* buffer, int bufferSize) {
    char record[512];
    char address[128];
    char web[64];
    char* at = record;
    size_t length = 0;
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
    /* The one-line address and the web page name the station. */
    strcpy(address, given);
    strcat(address,
           given[0] != '\0' ? " Standin, Main st. 1, Testville" : "Standin, Main st. 1, Testville");
    strcpy(web, "standin.test/");
    strcat(web, call);
    strcat(web, "/");
    at = field(at, 0x02, call);
    at = field(at, 0x03, given);
    at = field(at, 0x04, "Standin");
    at = field(at, 0x05, "A.");
    at = field(at, 0x06, "");
    at = field(at, 0x07, "19700101");
    at = field(at, 0x08, "Main 1");
    at = field(at, 0x09, "Testville");
    at = field(at, 0x0A, "12345");
    at = field(at, 0x0B, "");
    at = field(at, 0x0C, "");
    at = field(at, 0x0D, lat);
    at = field(at, 0x0E, lon);
    at = field(at, 0x0F, "JO62QM");
    at = field(at, 0x10, address);
    at = field(at, 0x11, email);
    at = field(at, 0x12, web);
    at = field(at, 0x13, "");
    at = field(at, 0x14, "");
    at = field(at, 0xFF, "Many stations");
    *at = '\0';
    length = (size_t)(at - record);
    if ((int)length + 1 >= bufferSize) return 3;
    memcpy(buffer, record, length + 1);
    return 0;
}
