// A Windows DLL with three sections: .text (the lookup and the entry routine), .rdata (the
// export directory and the station table) and .reloc (the one base relocation, of the
// table's address in the code). No imports, resources, debug data or timestamp; the
// header flags are those of OrlixCallBook.dll.
#include <cstddef>
#include <cstdint>
#include <string>

#include "images.hpp"
#include "little_endian.hpp"

namespace callbookbuild {
namespace {

constexpr std::uint64_t kFileAlignment = 0x200;
constexpr std::uint64_t kSectionAlignment = 0x1000;
constexpr std::uint64_t kPeOffset = 0x40;  // the PE signature right after the MZ header
constexpr std::uint64_t kCoffHeaderSize = 20;
constexpr std::uint64_t kSectionHeaderSize = 40;
constexpr std::uint64_t kSections = 3;
constexpr std::uint64_t kDataDirectories = 16;

// The image bases: fixed, so that the same table gives the same bytes; another than
// OrlixCallBook.dll's, so that a host holding both moves one of them, which the base
// relocation allows.
constexpr std::uint64_t kImageBase32 = 0x6B000000u;
constexpr std::uint64_t kImageBase64 = 0x36B000000u;
static_assert(kImageBase32 % 0x10000 == 0 && kImageBase64 % 0x10000 == 0);

// Header flags.
constexpr std::uint16_t kExecutableImage = 0x0002, kLineNumsStripped = 0x0004,
                        kLocalSymsStripped = 0x0008, kLargeAddressAware = 0x0020,
                        k32BitMachine = 0x0100, kDebugStripped = 0x0200, kDll = 0x2000;
constexpr std::uint16_t kHighEntropyVa = 0x0020, kDynamicBase = 0x0040, kNxCompat = 0x0100,
                        kNoSeh = 0x0400;
constexpr std::uint32_t kCode = 0x00000020, kInitializedData = 0x00000040,
                        kDiscardable = 0x02000000, kExecute = 0x20000000, kRead = 0x40000000;
constexpr std::uint16_t kRelocationHighLow = 3, kRelocationDir64 = 10;

// The export names: ordinal 1 is the signature-decorated name of the toolchain's C++
// compilers, ordinal 2 the plain one. Both are in the order of their bytes, as the name
// table must be.
constexpr char kDecorated32[] = "?LookupCall@@YAHPBD0PADH@Z";
constexpr char kDecorated64[] = "?LookupCall@@YAHPEBD0PEADH@Z";
constexpr char kPlain[] = "LookupCall";
static_assert(kDecorated32[0] < kPlain[0] && kDecorated64[0] < kPlain[0]);

// The checksum the PE header carries: the 16-bit one's complement sum of the file, its own
// field taken as 0, plus the file's length.
std::uint32_t peChecksum(const std::string& file, std::size_t checksumAt) {
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < file.size(); i += 2) {
        if (i == checksumAt || i == checksumAt + 2) continue;
        std::uint32_t word = static_cast<unsigned char>(file[i]);
        if (i + 1 < file.size())
            word |= std::uint32_t{static_cast<unsigned char>(file[i + 1])} << 8;
        sum += word;
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint32_t>(sum + file.size());
}

struct Section {
    const char* name;
    std::uint64_t rva, virtualSize, fileOffset, fileSize;
    std::uint32_t flags;
};

std::uint64_t optionalHeaderSize(bool wide) {
    return (wide ? 112 : 96) + 8 * kDataDirectories;
}
std::uint64_t sectionTableAt(bool wide) {
    return kPeOffset + 4 + kCoffHeaderSize + optionalHeaderSize(wide);
}
std::uint64_t headersSizeOf(bool wide) {
    return alignUp(sectionTableAt(wide) + kSections * kSectionHeaderSize, kFileAlignment);
}

// .rdata: the export directory, its three tables and its names, then the table.
constexpr std::size_t kExportDirectory = 0, kFunctions = 40, kNames = 48, kOrdinals = 56,
                      kModuleNameAt = 60;
std::size_t decoratedAt(std::string_view moduleName) {
    return kModuleNameAt + moduleName.size() + 1;
}
std::size_t plainAt(bool wide, std::string_view moduleName) {
    return decoratedAt(moduleName) +
           std::char_traits<char>::length(wide ? kDecorated64 : kDecorated32) + 1;
}
std::size_t exportSizeOf(bool wide, std::string_view moduleName) {
    return plainAt(wide, moduleName) + sizeof kPlain;
}
std::size_t tableInRdata(bool wide, std::string_view moduleName) {
    return static_cast<std::size_t>(alignUp(exportSizeOf(wide, moduleName), 16));
}

}  // namespace

std::size_t peTableOffset(bool wide, const LookupCode& code, std::string_view moduleName) {
    return static_cast<std::size_t>(headersSizeOf(wide) + alignUp(code.size, kFileAlignment)) +
           tableInRdata(wide, moduleName);
}

void peImage(bool wide, const LookupCode& code, std::string_view moduleName, std::string& file) {
    const std::uint64_t imageBase = wide ? kImageBase64 : kImageBase32;
    const std::uint64_t optionalSize = optionalHeaderSize(wide);
    const std::uint64_t sectionTable = sectionTableAt(wide);
    const std::uint64_t headersSize = headersSizeOf(wide);
    const char* decorated = wide ? kDecorated64 : kDecorated32;
    const std::size_t exportDirectory = kExportDirectory, functions = kFunctions, names = kNames,
                      ordinals = kOrdinals, moduleNameAt = kModuleNameAt,
                      decoratedNameAt = decoratedAt(moduleName),
                      plainNameAt = plainAt(wide, moduleName),
                      exportSize = exportSizeOf(wide, moduleName),
                      tableAt = tableInRdata(wide, moduleName);
    const std::size_t tableSize = file.size() - peTableOffset(wide, code, moduleName);

    Section text{".text", kSectionAlignment, code.size, headersSize, 0, kCode | kExecute | kRead};
    text.fileSize = alignUp(text.virtualSize, kFileAlignment);
    Section rdata{".rdata",
                  alignUp(text.rva + text.virtualSize, kSectionAlignment),
                  tableAt + tableSize,
                  text.fileOffset + text.fileSize,
                  0,
                  kInitializedData | kRead};
    rdata.fileSize = alignUp(rdata.virtualSize, kFileAlignment);
    // One block of base relocations, for the page that holds the table's address, padded
    // with an entry of type 0 to a whole number of 32-bit words.
    Section reloc{".reloc", alignUp(rdata.rva + rdata.virtualSize, kSectionAlignment),
                  12,       rdata.fileOffset + rdata.fileSize,
                  0,        kInitializedData | kDiscardable | kRead};
    reloc.fileSize = alignUp(reloc.virtualSize, kFileAlignment);
    const std::uint64_t imageSize = alignUp(reloc.rva + reloc.virtualSize, kSectionAlignment);

    // The table is in place; the sections after it and the padding are added here.
    file.resize(static_cast<std::size_t>(reloc.fileOffset + reloc.fileSize), '\0');

    // The MS-DOS header: its signature and where the PE headers begin.
    file[0] = 'M';
    file[1] = 'Z';
    put32(file, 0x3C, kPeOffset);

    std::size_t at = kPeOffset;
    file.replace(at, 4, "PE\0\0", 4);
    at += 4;
    put16(file, at, wide ? 0x8664 : 0x014C);  // machine: x86-64 or x86
    put16(file, at + 2, kSections);
    put16(file, at + 16, optionalSize);
    put16(file, at + 18,
          kExecutableImage | kLineNumsStripped | kLocalSymsStripped | kDebugStripped | kDll |
              (wide ? kLargeAddressAware : k32BitMachine));
    at += kCoffHeaderSize;

    const std::size_t optional = at;
    put16(file, optional, wide ? 0x20B : 0x10B);
    put32(file, optional + 4, text.fileSize);                    // SizeOfCode
    put32(file, optional + 8, rdata.fileSize + reloc.fileSize);  // SizeOfInitializedData
    put32(file, optional + 16, text.rva + code.entry);           // AddressOfEntryPoint
    put32(file, optional + 20, text.rva);                        // BaseOfCode
    if (wide) {
        put64(file, optional + 24, imageBase);
    } else {
        put32(file, optional + 24, rdata.rva);  // BaseOfData
        put32(file, optional + 28, imageBase);
    }
    put32(file, optional + 32, kSectionAlignment);
    put32(file, optional + 36, kFileAlignment);
    put16(file, optional + 40, 4);             // operating system version 4.0
    put16(file, optional + 48, wide ? 5 : 4);  // subsystem version 5.2 or 4.0
    put16(file, optional + 50, wide ? 2 : 0);
    put32(file, optional + 56, imageSize);
    put32(file, optional + 60, headersSize);
    const std::size_t checksumAt = optional + 64;
    put16(file, optional + 68, 3);  // the console subsystem, as OrlixCallBook.dll says
    put16(file, optional + 70, kDynamicBase | kNxCompat | kNoSeh | (wide ? kHighEntropyVa : 0));
    const std::size_t sizes = optional + 72;
    const std::size_t word = wide ? 8 : 4;
    putNumber(file, sizes, 0x200000, word);             // stack reserve
    putNumber(file, sizes + word, 0x1000, word);        // stack commit
    putNumber(file, sizes + 2 * word, 0x100000, word);  // heap reserve
    putNumber(file, sizes + 3 * word, 0x1000, word);    // heap commit
    const std::size_t directories = sizes + 4 * word + 8;
    put32(file, directories - 4, kDataDirectories);
    put32(file, directories + 0 * 8, rdata.rva + exportDirectory);
    put32(file, directories + 0 * 8 + 4, exportSize);
    put32(file, directories + 5 * 8, reloc.rva);
    put32(file, directories + 5 * 8 + 4, reloc.virtualSize);

    at = static_cast<std::size_t>(sectionTable);
    for (const Section* section : {&text, &rdata, &reloc}) {
        file.replace(at, std::char_traits<char>::length(section->name), section->name);
        put32(file, at + 8, section->virtualSize);
        put32(file, at + 12, section->rva);
        put32(file, at + 16, section->fileSize);
        put32(file, at + 20, section->fileOffset);
        put32(file, at + 36, section->flags);
        at += kSectionHeaderSize;
    }

    // .text: the code, with the table's address in its operand.
    const std::size_t codeAt = static_cast<std::size_t>(text.fileOffset);
    file.replace(codeAt, code.size, reinterpret_cast<const char*>(code.bytes), code.size);
    putNumber(file, codeAt + code.anchor, imageBase + rdata.rva + tableAt, word);

    // .rdata: the export directory. Both names lead to LookupCall; the ordinal table holds
    // ordinals less the base of 1.
    const std::size_t rd = static_cast<std::size_t>(rdata.fileOffset);
    const std::uint64_t lookupRva = text.rva + code.lookup;
    put32(file, rd + exportDirectory + 12, rdata.rva + moduleNameAt);
    put32(file, rd + exportDirectory + 16, 1);  // ordinal base
    put32(file, rd + exportDirectory + 20, 2);  // functions
    put32(file, rd + exportDirectory + 24, 2);  // names
    put32(file, rd + exportDirectory + 28, rdata.rva + functions);
    put32(file, rd + exportDirectory + 32, rdata.rva + names);
    put32(file, rd + exportDirectory + 36, rdata.rva + ordinals);
    put32(file, rd + functions, lookupRva);
    put32(file, rd + functions + 4, lookupRva);
    put32(file, rd + names, rdata.rva + decoratedNameAt);
    put32(file, rd + names + 4, rdata.rva + plainNameAt);
    put16(file, rd + ordinals, 0);
    put16(file, rd + ordinals + 2, 1);
    file.replace(rd + moduleNameAt, moduleName.size(), moduleName);
    file.replace(rd + decoratedNameAt, std::char_traits<char>::length(decorated), decorated);
    file.replace(rd + plainNameAt, sizeof kPlain - 1, kPlain);

    // .reloc: the page of the operand, then the operand's place in it.
    const std::uint64_t anchorRva = text.rva + code.anchor;
    const std::size_t rl = static_cast<std::size_t>(reloc.fileOffset);
    put32(file, rl, anchorRva & ~std::uint64_t{0xFFF});
    put32(file, rl + 4, reloc.virtualSize);
    put16(
        file, rl + 8,
        (std::uint64_t{wide ? kRelocationDir64 : kRelocationHighLow} << 12) | (anchorRva & 0xFFF));

    put32(file, checksumAt, peChecksum(file, checksumAt));
}

}  // namespace callbookbuild
