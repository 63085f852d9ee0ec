/*
 * Reads a module's PE or ELF headers straight from the file and words what they say for error
 * messages. readModuleFile picks readPe or readElf by the first bytes, and both fill one
 * ModuleFile through FileBytes, where a failed number reads as 0, so the parsers test for 0 rather
 * than for errors. moduleMismatch and exportsSentence each read the file afresh and return an
 * empty string when they have nothing to say.
 */
#include "module_file.hpp"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "text.hpp"

namespace callbookhost {
namespace {

// Reads little-endian values and strings at file offsets; any read past the end gives 0
// or an empty string, so a truncated or hostile file cannot mislead the reader into
// memory it does not have.
class FileBytes {
  public:
    explicit FileBytes(const std::string& path) : file_(std::fopen(path.c_str(), "rb"), close) {}
    bool open() const { return file_ != nullptr; }

    bool read(std::uint64_t offset, void* into, std::size_t size) const {
        // The limit is the largest offset a 32-bit long can hold, which is what fseek takes on
        // Windows. Anything beyond it fails just as a read past the end does.
        if (!file_ || offset > 0x7FFFFFFF) return false;
        if (std::fseek(file_.get(), static_cast<long>(offset), SEEK_SET) != 0) return false;
        return std::fread(into, 1, size, file_.get()) == size;
    }
    std::uint64_t number(std::uint64_t offset, std::size_t size) const {
        unsigned char bytes[8] = {};
        if (size > 8 || !read(offset, bytes, size)) return 0;
        std::uint64_t value = 0;
        // Goes from the last byte to the first, the lowest byte coming first in the file: 4C 01
        // gives 0x01, then 0x01 << 8 | 0x4C, which is 0x14C.
        for (std::size_t i = size; i-- > 0;) value = value << 8 | bytes[i];
        return value;
    }
    std::string text(std::uint64_t offset) const {
        // Stops at a NUL, a failed read or 512 characters, so a name with no terminator cannot
        // grow without bound; a longer name is cut there.
        std::string out;
        char c;
        while (out.size() < 512 && read(offset + out.size(), &c, 1) && c != '\0') out += c;
        return out;
    }

  private:
    static void close(std::FILE* file) {
        if (file != nullptr) std::fclose(file);
    }
    std::unique_ptr<std::FILE, void (*)(std::FILE*)> file_;
};

// Bounds the work and memory a damaged header can ask for, as a PE file's name count is a 32-bit
// number taken from the file.
constexpr std::size_t kMaxExports = 4096;

// Sets `bits` only for a machine it knows. For another it stays 0, and moduleMismatch then leaves
// the word size out of its message.
std::string peMachine(std::uint64_t machine, int& bits) {
    switch (machine) {
        case 0x14C:
            bits = 32;
            return "x86";
        case 0x8664:
            bits = 64;
            return "x86-64";
        case 0xAA64:
            bits = 64;
            return "ARM64";
        case 0x1C4:
            bits = 32;
            return "ARM";
        default: {
            char text[32];
            std::snprintf(text, sizeof text, "machine 0x%04X", static_cast<unsigned>(machine));
            return text;
        }
    }
}

// Gives no word size, because an ELF file states that apart from the processor, in its class byte.
std::string elfMachine(std::uint64_t machine) {
    switch (machine) {
        case 3:
            return "x86";
        case 62:
            return "x86-64";
        case 183:
            return "ARM64";
        case 40:
            return "ARM";
        default: {
            char text[32];
            std::snprintf(text, sizeof text, "machine %u", static_cast<unsigned>(machine));
            return text;
        }
    }
}

void readPe(const FileBytes& file, ModuleFile& module) {
    // The DOS header keeps the offset of the PE signature at 0x3C. If the file is too short to
    // hold it, the offset reads as 0, where the bytes are "MZ", so the signature test fails as it
    // should.
    const std::uint64_t pe = file.number(0x3C, 4);
    if (file.number(pe, 4) != 0x00004550) {  // "PE\0\0"
        module.format = ModuleFile::Format::NotAModule;
        return;
    }
    module.format = ModuleFile::Format::Pe;
    module.machine = peMachine(file.number(pe + 4, 2), module.bits);
    const std::uint64_t sections = file.number(pe + 6, 2);
    const std::uint64_t optionalSize = file.number(pe + 20, 2);
    const std::uint64_t optional = pe + 24;
    const std::uint64_t magic = file.number(optional, 2);
    // The data directories begin 112 bytes into a PE32+ optional header (magic 0x20B) and 96 bytes
    // into a PE32 one. The first entry is the export table, and an address of 0 there means the
    // file has none.
    const std::uint64_t directories = optional + (magic == 0x20B ? 112 : 96);
    const std::uint64_t exportRva = file.number(directories, 4);
    if (exportRva == 0) return;
    const std::uint64_t sectionTable = optional + optionalSize;
    // Turns an address in the loaded image into a file offset through the section that covers it.
    // With a section at address 0x1000 whose data is at 0x400 in the file, 0x1234 becomes 0x400 +
    // 0x234 = 0x634. 0 means that no section covers the address, and callers treat it as absent.
    auto offsetOf = [&](std::uint64_t rva) -> std::uint64_t {
        for (std::uint64_t s = 0; s < sections && s < 96; ++s) {
            const std::uint64_t header = sectionTable + s * 40;
            const std::uint64_t virtualSize = file.number(header + 8, 4);
            const std::uint64_t address = file.number(header + 12, 4);
            const std::uint64_t rawSize = file.number(header + 16, 4);
            const std::uint64_t raw = file.number(header + 20, 4);
            // Either size can be the larger: the raw one is padded to the file's alignment, the
            // virtual one may include zero-filled data that the file does not store.
            const std::uint64_t size = virtualSize > rawSize ? virtualSize : rawSize;
            if (rva >= address && rva < address + size) return raw + (rva - address);
        }
        return 0;
    };
    const std::uint64_t exports = offsetOf(exportRva);
    if (exports == 0) return;
    const std::uint64_t functions = file.number(exports + 20, 4);
    const std::uint64_t names = file.number(exports + 24, 4);
    const std::uint64_t nameTable = offsetOf(file.number(exports + 32, 4));
    // Each entry of the name table is the 4-byte address of a name. One that lies in no section is
    // left out, and the others are still listed.
    for (std::uint64_t n = 0; n < names && n < kMaxExports && nameTable != 0; ++n) {
        const std::uint64_t name = offsetOf(file.number(nameTable + n * 4, 4));
        if (name != 0) module.exports.push_back(file.text(name));
    }
    module.ordinalsOnly = names == 0 && functions > 0;
}

void readElf(const FileBytes& file, ModuleFile& module) {
    unsigned char ident[6] = {};
    // The result needs no test: bytes that could not be read stay 0, and a 0 in the class or byte
    // order is turned down below.
    file.read(0, ident, sizeof ident);
    const bool wide = ident[4] == 2;
    if ((ident[4] != 1 && ident[4] != 2) || ident[5] != 1) {  // little-endian only
        module.format = ModuleFile::Format::NotAModule;
        return;
    }
    module.format = ModuleFile::Format::Elf;
    module.bits = wide ? 64 : 32;
    module.machine = elfMachine(file.number(18, 2));
    const std::uint64_t sectionTable = file.number(wide ? 40 : 32, wide ? 8 : 4);
    const std::uint64_t entrySize = file.number(wide ? 58 : 46, 2);
    const std::uint64_t count = file.number(wide ? 60 : 48, 2);
    // Reads one field of a section header at its 64-bit or 32-bit position. `address` marks the
    // fields that grow to 8 bytes in a 64-bit file; the others, such as type and link, are 4 bytes
    // in both.
    auto field = [&](std::uint64_t section, int wideAt, int narrowAt, bool address) {
        const std::uint64_t header = sectionTable + section * entrySize;
        return file.number(header + static_cast<std::uint64_t>(wide ? wideAt : narrowAt),
                           wide && address ? 8 : 4);
    };
    for (std::uint64_t s = 0; s < count && s < 1024; ++s) {
        if (field(s, 4, 4, false) != 11) continue;  // SHT_DYNSYM
        const std::uint64_t symbols = field(s, 24, 16, true);
        const std::uint64_t size = field(s, 32, 20, true);
        // The symbol section's link field is the index of the section with its names, so the inner
        // call finds that section and the outer one its file offset.
        const std::uint64_t strings = field(field(s, 40, 24, false), 24, 16, true);
        const std::uint64_t symbolSize = wide ? 24 : 16;
        // Starts at the second entry because the first is the reserved null symbol. For a table of
        // 72 bytes with 24-byte entries, `at` takes 24 and 48.
        for (std::uint64_t at = symbolSize; at + symbolSize <= size; at += symbolSize) {
            const std::uint64_t symbol = symbols + at;
            const std::uint64_t info = file.number(symbol + (wide ? 4 : 12), 1);
            const std::uint64_t other = file.number(symbol + (wide ? 5 : 13), 1);
            const std::uint64_t section = file.number(symbol + (wide ? 6 : 14), 2);
            const std::uint64_t binding = info >> 4, type = info & 0xF;
            // Keeps defined functions that are global or weak and of default visibility. Section 0
            // marks a symbol the file imports, bindings 1 and 2 are global and weak, type 2 is a
            // function, and the low two bits of `other` hold the visibility.
            if (section == 0 || (binding != 1 && binding != 2) || type != 2 || (other & 3) != 0)
                continue;
            module.exports.push_back(file.text(strings + file.number(symbol, 4)));
            if (module.exports.size() == kMaxExports) return;
        }
        return;
    }
}

}  // namespace

ModuleFile readModuleFile(const std::string& path) {
    ModuleFile module;
    const FileBytes file(path);
    if (!file.open()) return module;
    unsigned char magic[4] = {};
    // A file that opens but yields no four bytes is NotAModule; Unreadable is kept for one that
    // cannot be opened.
    if (!file.read(0, magic, sizeof magic)) {
        module.format = ModuleFile::Format::NotAModule;
        return module;
    }
    // The ELF literal is in two pieces because in "\x7FELF" the E would be read as one more
    // hexadecimal digit.
    if (magic[0] == 'M' && magic[1] == 'Z')
        readPe(file, module);
    else if (std::memcmp(magic,
                         "\x7F"
                         "ELF",
                         4) == 0)
        readElf(file, module);
    else
        module.format = ModuleFile::Format::NotAModule;
    return module;
}

// moduleMismatch compares these names with those of peMachine and elfMachine, so the spellings
// must stay the same in all three.
const char* programMachine() {
#if defined(__x86_64__) || defined(_M_X64)
    return "x86-64";
#elif defined(__i386__) || defined(_M_IX86)
    return "x86";
#elif defined(__aarch64__) || defined(_M_ARM64)
    return "ARM64";
#elif defined(__arm__) || defined(_M_ARM)
    return "ARM";
#else
    return "an unknown processor";
#endif
}

int programBits() {
    return static_cast<int>(sizeof(void*) * 8);
}

std::string moduleMismatch(const std::string& path) {
    const ModuleFile module = readModuleFile(path);
    const std::size_t slash = path.find_last_of("/\\");
    const std::string name =
        terminalPath(slash == std::string::npos ? path : path.substr(slash + 1));
    if (module.format == ModuleFile::Format::Unreadable) return {};
    if (module.format == ModuleFile::Format::NotAModule) return name + " is not a module at all";
#if defined(_WIN32)
    const bool native = module.format == ModuleFile::Format::Pe;
    const char* kind = "a Windows";
#else
    const bool native = module.format == ModuleFile::Format::Elf;
    const char* kind = "a Linux";
#endif
    if (!native)
        return name + " is a " +
               (module.format == ModuleFile::Format::Pe ? "Windows (PE)" : "Linux (ELF)") +
               " module, and this program needs " + kind + " one";
    // Both are compared because the processor does not settle the word size: an ELF file for
    // x86-64 can be of the 32-bit class.
    if (module.machine == programMachine() && module.bits == programBits()) return {};
    const std::string theirs = module.bits != 0
                                   ? std::to_string(module.bits) + "-bit (" + module.machine + ")"
                                   : module.machine;
    return name + " is a " + theirs + " module and this program is " +
           std::to_string(programBits()) + "-bit (" + programMachine() + "): use the " +
           std::to_string(programBits()) + "-bit " + name;
}

std::string exportsSentence(const std::string& path) {
    const ModuleFile module = readModuleFile(path);
    if (module.format != ModuleFile::Format::Pe && module.format != ModuleFile::Format::Elf)
        return {};
    if (module.exports.empty())
        return module.ordinalsOnly ? "it exports functions by ordinal only"
                                   : "it exports no function by name";
    std::string sentence = "it exports ";
    // Names beyond the first 20 are only counted: 25 exports give 20 names and "and 5 more".
    for (std::size_t i = 0; i < module.exports.size() && i < 20; ++i)
        sentence += (i == 0 ? "" : ", ") + terminalText(module.exports[i]);
    if (module.exports.size() > 20)
        sentence += " and " + std::to_string(module.exports.size() - 20) + " more";
    return sentence;
}

}  // namespace callbookhost
