// Loading a callbook module at run time and binding LookupCall, as a host program does.
// Shared by callbook-lookup and callbook-check.
#ifndef ORLIXCALLBOOK_HOST_MODULE_LOADER_HPP
#define ORLIXCALLBOOK_HOST_MODULE_LOADER_HPP

#include <string>

#include "OrlixCallBook.h"

namespace callbookhost {

using LookupFn = LookupCallFunction;

enum class Binding { Plain, Decorated, Ordinal };

// What a binding is called in messages: "LookupCall", the decorated name, "ordinal 1".
std::string bindingName(Binding binding);

// A binding as the command lines spell it: plain, decorated or ordinal; and back, false
// for any other word.
const char* bindingWord(Binding binding);
bool parseBinding(const std::string& word, Binding& binding);

// The module a program loads when given none: the installed or built module next to the
// program, or else the one in the library folder of the install it belongs to.
std::string defaultModulePath();

// A module path as the user gave it: a bare file name means the file in the current
// folder, not a search of the system's library path.
std::string modulePathFromArgument(const std::string& argument);

// A loaded module; unloaded when it goes out of scope.
class Module {
  public:
    // Loads the module at `path`. Anything but a regular file (a folder, a FIFO, a
    // device) is refused before the loader sees it. On failure valid() is false and
    // error() says why, naming the module.
    explicit Module(const std::string& path);
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    bool valid() const { return handle_ != nullptr; }
    const std::string& path() const { return path_; }
    const std::string& error() const { return error_; }

    // LookupCall by the chosen binding, or null with error() set.
    LookupFn bind(Binding binding);

    // Unloads the module now (the destructor then does nothing).
    void unload();

  private:
    std::string path_;
    void* handle_ = nullptr;
    std::string error_;
};

// True while the module at `path` is mapped into this process, by any load.
bool moduleStillLoaded(const std::string& path);

}  // namespace callbookhost

#endif  // ORLIXCALLBOOK_HOST_MODULE_LOADER_HPP
