// Loading the callbook module at run time and binding LookupCall, as a host program does.
#ifndef ORLIXCALLBOOK_HOST_MODULE_LOADER_HPP
#define ORLIXCALLBOOK_HOST_MODULE_LOADER_HPP

#include <string>

#include "OrlixCallBook.h"

namespace callbookhost {

using LookupFn = int(ORLIXCALLBOOK_CDECL*)(const char*, const char*, char*, int);

enum class Binding { Plain, Decorated, Ordinal };

// The module file that stands next to this program.
std::string defaultModulePath();

// A loaded module; unloaded when it goes out of scope.
class Module {
  public:
    // Loads the module at `path`; on failure, valid() is false and error() says why,
    // in the loader's own words.
    explicit Module(const std::string& path);
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    bool valid() const { return handle_ != nullptr; }
    const std::string& error() const { return error_; }

    // LookupCall by the chosen binding, or null with error() set.
    LookupFn bind(Binding binding);

  private:
    void* handle_ = nullptr;
    std::string error_;
};

}  // namespace callbookhost

#endif  // ORLIXCALLBOOK_HOST_MODULE_LOADER_HPP
