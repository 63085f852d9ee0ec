/* A host in C that loads the module at run time and binds LookupCall by name, as a host
   does that lets its user choose a callbook: looks a callsign up and prints each field's
   code and text.
     loaded MODULE [CALLSIGN] */
#include <stdio.h>
#include <string.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "OrlixCallBook.h"

int main(int argc, char** argv) {
    const char* path = argc > 1 ? argv[1] : "./libOrlixCallBook.so.1";
    const char* call = argc > 2 ? argv[2] : "QZ7KVM";
    LookupCallFunction lookup = NULL;
    /* On failure, the system's own account: Windows' error code (193: a DLL of the other
       bitness; 126: not found; 127: no LookupCall), or the loader's message. */
#if defined(_WIN32)
    HMODULE module = LoadLibraryA(path);
    if (module != NULL)
        lookup = (LookupCallFunction)(void (*)(void))GetProcAddress(module, "LookupCall");
    if (lookup == NULL) {
        fprintf(stderr, "cannot %s %s: error %lu\n", module == NULL ? "load" : "bind LookupCall in",
                path, (unsigned long)GetLastError());
        return 69;
    }
#else
    void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (module != NULL) *(void**)&lookup = dlsym(module, "LookupCall");
    if (lookup == NULL) {
        const char* why = dlerror();
        fprintf(stderr, "cannot %s %s: %s\n", module == NULL ? "load" : "bind LookupCall in", path,
                why != NULL ? why : "no address");
        return 69;
    }
#endif

    char record[256];
    int result = lookup("loaded-host", call, record, (int)sizeof record);
    if (result == LookupFound) {
        /* Every field is 0x01, a code byte, then text up to the next 0x01 or the NUL. */
        for (const char* field = strchr(record, CallbookFieldSeparator); field != NULL;) {
            unsigned code = (unsigned char)field[1];
            if (code == 0) break;
            const char* text = field + 2;
            const char* next = strchr(text, CallbookFieldSeparator);
            int length = (int)(next != NULL ? (size_t)(next - text) : strlen(text));
            printf("0x%02X %.*s\n", code, length, text);
            field = next;
        }
    } else {
        fprintf(stderr, "%s: lookup result %d\n", call, result);
    }
#if defined(_WIN32)
    FreeLibrary(module);
#else
    dlclose(module);
#endif
    return result;
}
