// Native bindings: the lookup linked into the test program, and the shared library as a
// host loads it, by dlopen and the name LookupCall.
#include <dlfcn.h>

#include <cstdio>

#include "support/bindings.hpp"

namespace orlixtest {

std::vector<Binding> bindingsUnderTest() {
    void* module = dlopen(ORLIX_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) std::fprintf(stderr, "dlopen: %s\n", dlerror());
    void* symbol = module != nullptr ? dlsym(module, "LookupCall") : nullptr;
    return {
        {"linked", &LookupCall},
        {"dlopen", reinterpret_cast<LookupFn>(symbol)},
    };
}

}  // namespace orlixtest
