// An x86-64 ELF shared object that exports LookupCall and needs no other library: four
// loaded segments, each starting on a page of its own (headers and symbols, read only; the
// code, read and execute; the station table, read only; the dynamic section, made read
// only again once loaded), a stack that is not executable, and section headers for tools.
// The code reaches the table relative to itself, so the object has no relocations.
#include <cstddef>
#include <cstdint>
#include <string>

#include "images.hpp"
#include "little_endian.hpp"

namespace callbookbuild {
namespace {

constexpr std::uint64_t kPage = 0x1000;
constexpr std::uint64_t kElfHeaderSize = 64, kProgramHeaderSize = 56, kSectionHeaderSize = 64,
                        kSymbolSize = 24, kDynamicSize = 16;
constexpr std::uint64_t kProgramHeaders = 7;

constexpr std::uint32_t kPtLoad = 1, kPtDynamic = 2, kPtGnuStack = 0x6474E551,
                        kPtGnuRelro = 0x6474E552;
constexpr std::uint32_t kPfX = 1, kPfW = 2, kPfR = 4;
constexpr std::uint32_t kShtProgbits = 1, kShtStrtab = 3, kShtHash = 5, kShtDynamic = 6,
                        kShtDynsym = 11, kShtGnuHash = 0x6FFFFFF6;
constexpr std::uint64_t kShfWrite = 1, kShfAlloc = 2, kShfExecinstr = 4;
constexpr std::uint64_t kDtNull = 0, kDtHash = 4, kDtStrtab = 5, kDtSymtab = 6, kDtStrsz = 10,
                        kDtSyment = 11, kDtSoname = 14, kDtGnuHash = 0x6FFFFEF5;

constexpr char kSymbolName[] = "LookupCall";

std::uint32_t gnuHash(const char* name) {
    std::uint32_t hash = 5381;
    for (; *name != '\0'; ++name) hash = hash * 33 + static_cast<unsigned char>(*name);
    return hash;
}
struct Section {
    const char* name;
    std::uint32_t type;
    std::uint64_t flags, offset, size, link, info, alignment, entrySize;
};

// The first page: the headers, then the symbol tables, ending with the strings.
constexpr std::uint64_t kSysvHashAt = kElfHeaderSize + kProgramHeaders * kProgramHeaderSize;
constexpr std::uint64_t kSysvHashSize = 4 * (2 + 1 + 2);  // one bucket, two symbols
constexpr std::uint64_t kGnuHashAt = alignUp(kSysvHashAt + kSysvHashSize, 8);
constexpr std::uint64_t kGnuHashSize = 16 + 8 + 4 + 4;  // header, one Bloom word, bucket, chain
constexpr std::uint64_t kSymbolsAt = alignUp(kGnuHashAt + kGnuHashSize, 8);
constexpr std::uint64_t kSymbolsSize = 2 * kSymbolSize;
constexpr std::uint64_t kStringsAt = kSymbolsAt + kSymbolsSize;

std::string dynamicStrings(std::string_view moduleName) {
    return std::string(1, '\0') + kSymbolName + '\0' + std::string(moduleName) + '\0';
}
std::uint64_t codeOffset(std::string_view moduleName) {
    return alignUp(kStringsAt + dynamicStrings(moduleName).size(), kPage);
}

}  // namespace

std::size_t elfTableOffset(const LookupCode& code, std::string_view moduleName) {
    return static_cast<std::size_t>(alignUp(codeOffset(moduleName) + code.size, kPage));
}

void elfImage(const LookupCode& code, std::string_view moduleName, std::string& file) {
    const std::uint64_t sysvHashAt = kSysvHashAt;
    const std::uint64_t sysvHashSize = kSysvHashSize, gnuHashAt = kGnuHashAt,
                        gnuHashSize = kGnuHashSize, symbolsAt = kSymbolsAt,
                        symbolsSize = kSymbolsSize, stringsAt = kStringsAt;
    const std::string strings = dynamicStrings(moduleName);
    const std::uint64_t symbolNameAt = 1, sonameAt = 1 + sizeof kSymbolName;
    const std::uint64_t headerEnd = stringsAt + strings.size();

    const std::uint64_t codeAt = codeOffset(moduleName);
    const std::uint64_t tableAt = elfTableOffset(code, moduleName);
    const std::uint64_t tableSize = file.size() - tableAt;
    const std::uint64_t dynamicAt = alignUp(tableAt + tableSize, kPage);
    const std::uint64_t dynamicEntries = 8;
    const std::uint64_t dynamicSize = dynamicEntries * kDynamicSize;
    // The dynamic section fills its page, so that the whole page is made read only again.
    const std::uint64_t dynamicSegment = kPage;
    static_assert(8 * kDynamicSize <= kPage);

    static constexpr char kNames[] =
        "\0.hash\0.gnu.hash\0.dynsym\0.dynstr\0.text\0.rodata\0.dynamic\0.shstrtab";
    const std::uint64_t sectionNamesAt = dynamicAt + dynamicSegment;
    const std::uint64_t sectionHeadersAt = alignUp(sectionNamesAt + sizeof kNames, 8);

    const Section sections[] = {
        {"", 0, 0, 0, 0, 0, 0, 0, 0},
        {".hash", kShtHash, kShfAlloc, sysvHashAt, sysvHashSize, 3, 0, 8, 4},
        {".gnu.hash", kShtGnuHash, kShfAlloc, gnuHashAt, gnuHashSize, 3, 0, 8, 0},
        {".dynsym", kShtDynsym, kShfAlloc, symbolsAt, symbolsSize, 4, 1, 8, kSymbolSize},
        {".dynstr", kShtStrtab, kShfAlloc, stringsAt, strings.size(), 0, 0, 1, 0},
        {".text", kShtProgbits, kShfAlloc | kShfExecinstr, codeAt, code.size, 0, 0, 16, 0},
        {".rodata", kShtProgbits, kShfAlloc, tableAt, tableSize, 0, 0, 16, 0},
        {".dynamic", kShtDynamic, kShfAlloc | kShfWrite, dynamicAt, dynamicSize, 4, 0, 8,
         kDynamicSize},
        {".shstrtab", kShtStrtab, 0, sectionNamesAt, sizeof kNames, 0, 0, 1, 0},
    };
    constexpr std::uint64_t kSections = sizeof sections / sizeof sections[0];
    constexpr std::uint64_t kTextSection = 5;

    // The table is in place; what follows it is added here.
    file.resize(static_cast<std::size_t>(sectionHeadersAt + kSections * kSectionHeaderSize), '\0');

    // The ELF header: 64-bit, little-endian, a shared object for x86-64.
    file.replace(0, 7,
                 "\x7F"
                 "ELF\x02\x01\x01",
                 7);
    put16(file, 16, 3);   // ET_DYN
    put16(file, 18, 62);  // EM_X86_64
    put32(file, 20, 1);
    put64(file, 32, kElfHeaderSize);  // program headers
    put64(file, 40, sectionHeadersAt);
    put16(file, 52, kElfHeaderSize);
    put16(file, 54, kProgramHeaderSize);
    put16(file, 56, kProgramHeaders);
    put16(file, 58, kSectionHeaderSize);
    put16(file, 60, kSections);
    put16(file, 62, kSections - 1);  // .shstrtab

    // Program headers; each segment's address is its offset in the file.
    std::size_t at = kElfHeaderSize;
    const auto segment = [&](std::uint32_t type, std::uint32_t flags, std::uint64_t offset,
                             std::uint64_t size, std::uint64_t alignment) {
        put32(file, at, type);
        put32(file, at + 4, flags);
        put64(file, at + 8, offset);
        put64(file, at + 16, offset);
        put64(file, at + 24, offset);
        put64(file, at + 32, size);
        put64(file, at + 40, size);
        put64(file, at + 48, alignment);
        at += kProgramHeaderSize;
    };
    segment(kPtLoad, kPfR, 0, headerEnd, kPage);
    segment(kPtLoad, kPfR | kPfX, codeAt, code.size, kPage);
    segment(kPtLoad, kPfR, tableAt, tableSize, kPage);
    segment(kPtLoad, kPfR | kPfW, dynamicAt, dynamicSegment, kPage);
    segment(kPtDynamic, kPfR | kPfW, dynamicAt, dynamicSize, 8);
    segment(kPtGnuStack, kPfR | kPfW, 0, 0, 16);
    segment(kPtGnuRelro, kPfR, dynamicAt, dynamicSegment, 1);

    // .hash: one bucket holding symbol 1, the end of its chain.
    put32(file, sysvHashAt, 1);
    put32(file, sysvHashAt + 4, 2);
    put32(file, sysvHashAt + 8, 1);
    // .gnu.hash: one bucket, the symbols from 1 on, one Bloom word with the symbol's two
    // bits, the bucket's first symbol and the chain's hash with its end bit.
    const std::uint32_t hash = gnuHash(kSymbolName);
    constexpr std::uint32_t kBloomShift = 6;
    put32(file, gnuHashAt, 1);
    put32(file, gnuHashAt + 4, 1);
    put32(file, gnuHashAt + 8, 1);
    put32(file, gnuHashAt + 12, kBloomShift);
    put64(file, gnuHashAt + 16,
          (std::uint64_t{1} << (hash % 64)) | (std::uint64_t{1} << ((hash >> kBloomShift) % 64)));
    put32(file, gnuHashAt + 24, 1);
    put32(file, gnuHashAt + 28, hash | 1);

    // .dynsym: the null symbol, then LookupCall, a global function in .text.
    const std::size_t symbol = static_cast<std::size_t>(symbolsAt + kSymbolSize);
    put32(file, symbol, symbolNameAt);
    file[symbol + 4] = static_cast<char>((1 << 4) | 2);  // STB_GLOBAL, STT_FUNC
    put16(file, symbol + 6, kTextSection);
    put64(file, symbol + 8, codeAt + code.lookup);
    put64(file, symbol + 16, code.size - code.lookup);
    file.replace(static_cast<std::size_t>(stringsAt), strings.size(), strings);

    // .text, with the displacement from the operand's end to the table; .rodata.
    file.replace(static_cast<std::size_t>(codeAt), code.size,
                 reinterpret_cast<const char*>(code.bytes), code.size);
    put32(file, static_cast<std::size_t>(codeAt + code.anchor),
          tableAt - (codeAt + code.anchor + 4));

    // .dynamic
    at = static_cast<std::size_t>(dynamicAt);
    for (const auto& [tag, value] : {std::pair{kDtHash, sysvHashAt},
                                     {kDtGnuHash, gnuHashAt},
                                     {kDtStrtab, stringsAt},
                                     {kDtSymtab, symbolsAt},
                                     {kDtStrsz, std::uint64_t{strings.size()}},
                                     {kDtSyment, kSymbolSize},
                                     {kDtSoname, sonameAt},
                                     {kDtNull, std::uint64_t{0}}}) {
        put64(file, at, tag);
        put64(file, at + 8, value);
        at += kDynamicSize;
    }

    // Section names and headers.
    file.replace(static_cast<std::size_t>(sectionNamesAt), sizeof kNames, kNames, sizeof kNames);
    at = static_cast<std::size_t>(sectionHeadersAt);
    for (const Section& s : sections) {
        std::uint64_t name = 0;
        if (s.name[0] != '\0') {
            // Found as a whole name: ".hash" also ends ".gnu.hash".
            const std::string_view names(kNames, sizeof kNames);
            name = names.find(std::string(1, '\0') + s.name + '\0') + 1;
        }
        put32(file, at, name);
        put32(file, at + 4, s.type);
        put64(file, at + 8, s.flags);
        put64(file, at + 16, s.flags & kShfAlloc ? s.offset : 0);
        put64(file, at + 24, s.offset);
        put64(file, at + 32, s.size);
        put32(file, at + 40, s.link);
        put32(file, at + 44, s.info);
        put64(file, at + 48, s.alignment);
        put64(file, at + 56, s.entrySize);
        at += kSectionHeaderSize;
    }
}

}  // namespace callbookbuild
