// write-test-module TARGET FILE [--reverse]: writes the test stations' module for TARGET
// (win32, win64 or linux-x86_64) to FILE, named by FILE's own name; --reverse hands the
// writer the stations in the opposite order. Exit status 0, or 1 with a message.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "fixture.hpp"
#include "module_image.hpp"

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4 || (argc == 4 && std::strcmp(argv[3], "--reverse") != 0)) {
        std::fputs("usage: write-test-module win32|win64|linux-x86_64 FILE [--reverse]\n", stderr);
        return 1;
    }
    const std::string kind = argv[1];
    callbookbuild::Target target;
    if (kind == "win32") {
        target = callbookbuild::Target::Win32;
    } else if (kind == "win64") {
        target = callbookbuild::Target::Win64;
    } else if (kind == "linux-x86_64") {
        target = callbookbuild::Target::LinuxX86_64;
    } else {
        std::fprintf(stderr, "unknown target %s\n", argv[1]);
        return 1;
    }
    const std::string path = argv[2];
    const std::size_t slash = path.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);

    std::vector<callbookbuild::ModuleEntry> entries = imagetest::entriesOf(imagetest::stations());
    if (argc == 4) std::reverse(entries.begin(), entries.end());
    std::string image, error;
    if (!callbookbuild::buildModuleImage(target, name, entries, image, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || std::fwrite(image.data(), 1, image.size(), file) != image.size() ||
        std::fclose(file) != 0) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
    }
    return 0;
}
