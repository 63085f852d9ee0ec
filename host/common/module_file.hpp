// What a module file is, read from its headers without loading it: its format, the
// processor and word size it is built for, and the functions it exports by name. For
// messages that say why a module does not load or bind. Pure file reading, the same on
// every platform.
#ifndef ORLIXCALLBOOK_HOST_MODULE_FILE_HPP
#define ORLIXCALLBOOK_HOST_MODULE_FILE_HPP

#include <string>
#include <vector>

namespace callbookhost {

struct ModuleFile {
    enum class Format { Unreadable, NotAModule, Pe, Elf };
    Format format = Format::Unreadable;
    std::string machine;  // "x86", "x86-64", "ARM64", "ARM", or "machine 0x..."
    int bits = 0;         // 32 or 64
    // The functions exported by name: the export table of a PE file, the defined global
    // functions of an ELF file's dynamic symbols.
    std::vector<std::string> exports;
    bool ordinalsOnly = false;  // a PE export table with functions but no names
};

ModuleFile readModuleFile(const std::string& path);

// The processor and word size of this program, as readModuleFile names them.
const char* programMachine();
int programBits();

// Why the module at `path` cannot be this program's: "OrlixCallBook.dll is a 64-bit
// (x86-64) module and this program is 32-bit (x86): use the 32-bit OrlixCallBook.dll",
// or that the file is not a module at all; empty when its header fits this program.
std::string moduleMismatch(const std::string& path);

// "it exports: A, B, C" (the first 20), "it exports nothing by name", or empty when the
// file cannot be read as a module.
std::string exportsSentence(const std::string& path);

}  // namespace callbookhost

#endif  // ORLIXCALLBOOK_HOST_MODULE_FILE_HPP
