// What the module loader does alike on every platform: the names of the ways of binding
// LookupCall, and unloading at the end. Loading and binding are in posix/module_loader.cpp
// and win/module_loader.cpp.
#include "module_loader.hpp"

#include <string>

namespace callbookhost {

std::string bindingName(Binding binding) {
    switch (binding) {
        case Binding::Plain:
            return "LookupCall";
        case Binding::Decorated:
#if defined(_WIN32)
            return LookupCallDecoratedName;
#else
            return "the decorated name";
#endif
        case Binding::Ordinal:
            return "ordinal 1";
    }
    return {};
}

const char* bindingWord(Binding binding) {
    switch (binding) {
        case Binding::Plain:
            return "plain";
        case Binding::Decorated:
            return "decorated";
        case Binding::Ordinal:
            return "ordinal";
    }
    return "plain";
}

bool parseBinding(const std::string& word, Binding& binding) {
    for (Binding each : {Binding::Plain, Binding::Decorated, Binding::Ordinal}) {
        if (word == bindingWord(each)) {
            binding = each;
            return true;
        }
    }
    return false;
}

Module::~Module() {
    unload();
}

}  // namespace callbookhost
