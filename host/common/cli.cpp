#include "cli.hpp"

#include <cstdio>

#include "output.hpp"

namespace callbookhost {

void complain(const char* program, const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", program, message.c_str());
}

int usageError(const char* program, const std::string& message) {
    complain(program, message);
    std::fprintf(stderr, "Try '%s --help' for more information.\n", program);
    return kExitUsage;
}

int printAndExit(const char* program, const std::string& text) {
    Output out(false);
    out.write(text);
    if (out.close()) return 0;
    complain(program, out.error());
    return kExitIoError;
}

}  // namespace callbookhost
