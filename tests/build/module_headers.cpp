// Prints what the module file at PATH says of itself, as the host programs read it from
// its headers: "pe x86 32: NAME NAME...", "elf x86-64 64: NAME...". Exit 1 when the file
// is no module.
//   module-headers PATH
#include <cstdio>
#include <string>

#include "module_file.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: module-headers PATH\n");
        return 64;
    }
    const callbookhost::ModuleFile module = callbookhost::readModuleFile(argv[1]);
    const char* format = "";
    switch (module.format) {
        case callbookhost::ModuleFile::Format::Pe:
            format = "pe";
            break;
        case callbookhost::ModuleFile::Format::Elf:
            format = "elf";
            break;
        default:
            std::printf("no module\n");
            return 1;
    }
    std::string line =
        std::string(format) + " " + module.machine + " " + std::to_string(module.bits) + ":";
    for (const std::string& name : module.exports) line += " " + name;
    std::printf("%s\n", line.c_str());
    return 0;
}
