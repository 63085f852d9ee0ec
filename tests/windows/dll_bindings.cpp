// Windows bindings: OrlixCallBook.dll loaded as a host loads it, and LookupCall bound by
// each of its export names and by both ordinals.
#include <windows.h>

#include "support/bindings.hpp"

namespace orlixtest {

std::vector<Binding> bindingsUnderTest() {
    HMODULE module = LoadLibraryA("OrlixCallBook.dll");
    auto bind = [module](const char* nameOrOrdinal) {
        FARPROC proc = module != nullptr ? GetProcAddress(module, nameOrOrdinal) : nullptr;
        return reinterpret_cast<LookupFn>(reinterpret_cast<void*>(proc));
    };
    return {
        {"plain", bind("LookupCall")},
        {"decorated", bind(LookupCallDecoratedName)},
        {"ordinal1", bind(MAKEINTRESOURCEA(1))},
        {"ordinal2", bind(MAKEINTRESOURCEA(2))},
    };
}

}  // namespace orlixtest
