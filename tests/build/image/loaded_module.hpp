// A module file loaded into the test process as a host loads it: dlopen on Linux,
// LoadLibrary under Windows (and Wine).
#ifndef ORLIXCALLBOOK_TESTS_BUILD_IMAGE_LOADED_MODULE_HPP
#define ORLIXCALLBOOK_TESTS_BUILD_IMAGE_LOADED_MODULE_HPP

#include <string>

#include "OrlixCallBook.h"

namespace imagetest {

class LoadedModule {
  public:
    // Loads the module at `path`; loaded() says whether that worked and error() why not.
    explicit LoadedModule(const std::string& path);
    ~LoadedModule();
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    bool loaded() const { return handle_ != nullptr; }
    const std::string& error() const { return error_; }
    // The function exported as `name`, or null.
    LookupCallFunction bind(const char* name) const;
    // The function exported at `ordinal`, or null (Windows only; null elsewhere).
    LookupCallFunction bindOrdinal(unsigned ordinal) const;
    // Where the module was loaded.
    const void* base() const { return handle_; }

  private:
    void* handle_ = nullptr;
    std::string error_;
};

}  // namespace imagetest

#endif  // ORLIXCALLBOOK_TESTS_BUILD_IMAGE_LOADED_MODULE_HPP
