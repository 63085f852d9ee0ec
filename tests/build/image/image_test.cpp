// The module files buildModuleImage lays out: the same bytes for the same stations in any
// order, refusals of what no module could answer, and each format's headers read back
// from the file, with the project's module reader and field by field.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fixture.hpp"
#include "module_file.hpp"
#include "module_image.hpp"

namespace imagetest {
namespace {

using callbookbuild::ModuleEntry;
using callbookbuild::Target;

// Uses EXPECT because gtest's fatal ASSERT macros work only in functions returning void. A refusal
// therefore fails the calling test but lets it go on, with the image still empty.
std::string build(Target target, const std::string& name, const std::vector<ModuleEntry>& entries) {
    std::string image, error;
    EXPECT_TRUE(callbookbuild::buildModuleImage(target, name, entries, image, error)) << error;
    return image;
}

// Writes `bytes` to `path` in the test's working folder.
void writeFile(const std::string& path, const std::string& bytes) {
    // Binary mode matters on Windows, where text mode would write each 0x0A byte as two bytes and
    // shift every offset after it.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    // Buffered bytes may reach the disk only at the close, so its result counts as part of the
    // write. The tests read the file back by name next, so it has to be closed by then. A failed
    // ASSERT in here leaves this helper alone, not the test that called it.
    ASSERT_EQ(std::fclose(file), 0);
}

// Reads `size` bytes, 8 at most, as a little-endian number: the bytes 4C 01 give 0x014C. A read
// past the end fails the test and gives 0, so the caller carries on with a value instead of
// touching memory outside the string.
std::uint64_t number(const std::string& bytes, std::uint64_t at, unsigned size) {
    if (at + size > bytes.size()) {
        ADD_FAILURE() << "reading " << size << " bytes at " << at << " past the end "
                      << bytes.size();
        return 0;
    }
    std::uint64_t value = 0;
    // The cast to unsigned char keeps bytes from 0x80 up positive where char is signed; otherwise
    // a byte such as 0x86 would be negative before it is widened.
    for (unsigned i = 0; i < size; ++i)
        value |= std::uint64_t{static_cast<unsigned char>(bytes[static_cast<std::size_t>(at + i)])}
                 << (8 * i);
    return value;
}
// Takes the bytes from `at` up to the next NUL. Text that runs to the end of `bytes` without one
// still ends there, since c_str() supplies a terminator.
std::string cString(const std::string& bytes, std::uint64_t at) {
    if (at >= bytes.size()) return "<past the end>";
    return std::string(bytes.c_str() + static_cast<std::size_t>(at));
}

const Target kTargets[] = {Target::Win32, Target::Win64, Target::LinuxX86_64};

TEST(ModuleImage, SameStationsInAnyOrderGiveTheSameBytes) {
    std::vector<ModuleEntry> entries = entriesOf(stations());
    // The reordered lists are made once from the full table, and stay full while `entries` loses
    // its last station further down. The rotation by 7 needs a table of at least 7 stations.
    std::vector<ModuleEntry> reversed(entries.rbegin(), entries.rend());
    std::vector<ModuleEntry> rotated = entries;
    std::rotate(rotated.begin(), rotated.begin() + 7, rotated.end());
    for (const Target target : kTargets) {
        const std::string image = build(target, "Club.dll", entries);
        EXPECT_FALSE(image.empty());
        EXPECT_EQ(image, build(target, "Club.dll", reversed));
        EXPECT_EQ(image, build(target, "Club.dll", rotated));
        EXPECT_NE(image, build(target, "Other.dll", entries)) << "the module's name is recorded";
        entries.pop_back();
        EXPECT_NE(image, build(target, "Club.dll", entries)) << "each station is in the module";
        // Puts the dropped station back, so that the next target starts from the same full table
        // as `reversed` and `rotated`.
        entries = entriesOf(stations());
    }
}

TEST(ModuleImage, RefusesWhatNoModuleCouldAnswer) {
    // The length is given because a string made from the literal alone would stop at the NUL and
    // hold just "A".
    const std::string withNul("A\0B", 3);
    struct Case {
        const char* what;
        std::string name;
        std::vector<ModuleEntry> entries;
        // A part of the expected message, looked for anywhere in the error, so the wording around
        // it may change freely.
        const char* error;
    };
    const std::vector<Case> cases = {
        {"callsign given twice",
         "m.dll",
         {{"DL1AB", "x"}, {"K1A", "y"}, {"DL1AB", "z"}},
         "the callsign 'DL1AB' is given twice"},
        {"NUL in a callsign", "m.dll", {{withNul, "x"}}, "the callsign 'A\\x00B' holds a NUL byte"},
        {"NUL in a record", "m.dll", {{"K1A", withNul}}, "the record of 'K1A' holds a NUL byte"},
        {"a folder in the name", "dir/m.dll", {{"K1A", "x"}}, "a file name without folders"},
        {"a Windows folder in the name",
         "dir\\m.dll",
         {{"K1A", "x"}},
         "a file name without folders"},
        {"an empty name", "", {{"K1A", "x"}}, "a file name without folders"},
    };
    for (const Case& c : cases) {
        for (const Target target : kTargets) {
            // Both strings start with a marker: a refusal must leave `image` as it was, while
            // `error` must be replaced, as "kept" contains none of the expected texts.
            std::string image = "kept", error = "kept";
            EXPECT_FALSE(callbookbuild::buildModuleImage(target, c.name, c.entries, image, error))
                << c.what;
            EXPECT_EQ(image, "kept") << c.what;
            EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
        }
    }
}

// For large tables the module is little more than its records and their NULs: the
// code, headers, buckets and entry sizes come to less than a tenth on top.
TEST(ModuleImage, LargeTableIsLittleMoreThanItsRecords) {
    std::vector<Station> list;
    std::uint64_t records = 0;
    for (unsigned i = 0; i < 100000; ++i) {
        // The number between Q and X makes each callsign unique, as the builder refuses
        // duplicates; the closing X keeps Q1X from being the start of Q12X.
        const std::string call = "Q" + std::to_string(i) + "X";
        list.push_back({call, fullRecord(call, i)});
        records += list.back().record.size() + 1;
    }
    for (const Target target : kTargets) {
        const std::string image = build(target, "Large.dll", entriesOf(list));
        // The allowance grows with the data: records of 20,000,000 bytes, NULs included, may make
        // a module of at most 22,000,000.
        EXPECT_LE(image.size(), records + records / 10)
            << "records " << records << ", module " << image.size();
    }
}

// The PE file's fields, by their places in the headers.
struct PeFile {
    // Finds every header from the file itself. The 4 bytes at 0x3C give the place of the PE
    // signature; the optional header follows after 4 bytes of signature and 20 of file header, so
    // a signature at 0x80 puts it at 0x98. The section headers come after the optional header's
    // recorded size. `bytes` must be filled first, as all the reads go through it.
    explicit PeFile(std::string file) : bytes(std::move(file)) {
        pe = number(bytes, 0x3C, 4);
        optional = pe + 24;
        wide = number(bytes, optional, 2) == 0x20B;
        // The directories start 16 bytes later in the 64-bit form: the four stack and heap sizes
        // take 8 bytes each instead of 4, while the wider image base uses up the room of the
        // dropped data base field.
        directories = optional + (wide ? 112 : 96);
        sections = optional + number(bytes, pe + 20, 2);
    }
    std::uint64_t directoryRva(unsigned index) const {
        return number(bytes, directories + 8 * index, 4);
    }
    std::uint64_t directorySize(unsigned index) const {
        return number(bytes, directories + 8 * index + 4, 4);
    }
    unsigned sectionCount() const { return static_cast<unsigned>(number(bytes, pe + 6, 2)); }
    std::string sectionName(unsigned i) const {
        // A name of exactly 8 bytes has no NUL in the header, so the field is cut out before it is
        // read; otherwise the name would run on into the virtual size behind it.
        return cString(bytes.substr(static_cast<std::size_t>(sections + 40 * i), 8) + '\0', 0);
    }
    std::uint64_t sectionRva(unsigned i) const { return number(bytes, sections + 40 * i + 12, 4); }
    std::uint64_t sectionVirtualSize(unsigned i) const {
        return number(bytes, sections + 40 * i + 8, 4);
    }
    std::uint64_t sectionFlags(unsigned i) const {
        return number(bytes, sections + 40 * i + 36, 4);
    }
    // The index of the section holding `rva`, or sectionCount().
    unsigned sectionOf(std::uint64_t rva) const {
        // The end is exclusive: a section at 0x1000 of virtual size 0x200 holds 0x11FF but not
        // 0x1200.
        for (unsigned i = 0; i < sectionCount(); ++i)
            if (rva >= sectionRva(i) && rva < sectionRva(i) + sectionVirtualSize(i)) return i;
        return sectionCount();
    }
    // The file offset of `rva`.
    std::uint64_t at(std::uint64_t rva) const {
        const unsigned i = sectionOf(rva);
        if (i == sectionCount()) {
            ADD_FAILURE() << "RVA " << rva << " is in no section";
            // The end of the file as an offset makes the caller's next read fail as well, rather
            // than return bytes from an unrelated place.
            return bytes.size();
        }
        // For example, RVA 0x2010 in a section at RVA 0x2000 whose data starts at file offset
        // 0x600 is at 0x610.
        return rva - sectionRva(i) + number(bytes, sections + 40 * i + 20, 4);
    }

    std::string bytes;
    std::uint64_t pe, optional, directories, sections;
    bool wide;
};

constexpr std::uint64_t kExecute = 0x20000000, kWrite = 0x80000000;

TEST(PeImage, HeadersReadBackAsTheProjectsModuleShapeSays) {
    for (const bool wide : {false, true}) {
        const std::string name = wide ? "HeadersWide.dll" : "Headers.dll";
        const std::string image =
            build(wide ? Target::Win64 : Target::Win32, name, entriesOf(stations()));
        // The project's reader takes a path, so the image has to be on disk; each width has its
        // own file name.
        writeFile(name, image);
        SCOPED_TRACE(name);

        // The project's reader, as the host programs use it.
        const callbookhost::ModuleFile module = callbookhost::readModuleFile(name);
        EXPECT_EQ(module.format, callbookhost::ModuleFile::Format::Pe);
        EXPECT_EQ(module.machine, wide ? "x86-64" : "x86");
        EXPECT_EQ(module.bits, wide ? 64 : 32);
        const std::string decorated =
            wide ? "?LookupCall@@YAHPEBD0PEADH@Z" : "?LookupCall@@YAHPBD0PADH@Z";
        EXPECT_EQ(module.exports, (std::vector<std::string>{decorated, "LookupCall"}));
        EXPECT_FALSE(module.ordinalsOnly);

        const PeFile pe(image);
        ASSERT_EQ(cString(image, pe.pe), "PE");
        EXPECT_EQ(number(image, pe.pe + 4, 2), wide ? 0x8664u : 0x14Cu);
        EXPECT_EQ(number(image, pe.pe + 8, 4), 0u) << "no timestamp";
        // DLL, executable, stripped; 32-bit machine or large address aware, as
        // OrlixCallBook.dll of each width has.
        EXPECT_EQ(number(image, pe.pe + 22, 2), wide ? 0x222Eu : 0x230Eu);
        EXPECT_EQ(pe.wide, wide);
        // DYNAMIC_BASE, NX_COMPAT, NO_SEH, and HIGH_ENTROPY_VA for 64 bits.
        EXPECT_EQ(number(image, pe.optional + 70, 2), wide ? 0x560u : 0x540u);
        // The checks below read directories up to index 14, so the full 16 must be there; with
        // fewer, those reads would land in the section headers.
        EXPECT_EQ(number(image, pe.optional + (wide ? 108 : 92), 4), 16u);

        // No imports, resources, exception data, certificates, debug data, TLS or load
        // configuration.
        for (const unsigned directory : {1u, 2u, 3u, 4u, 6u, 9u, 10u, 11u, 12u, 13u, 14u}) {
            EXPECT_EQ(pe.directoryRva(directory), 0u) << "directory " << directory;
            EXPECT_EQ(pe.directorySize(directory), 0u) << "directory " << directory;
        }
        // No section both writable and executable; the code is in the one executable one.
        unsigned executable = pe.sectionCount();
        for (unsigned i = 0; i < pe.sectionCount(); ++i) {
            EXPECT_FALSE((pe.sectionFlags(i) & kExecute) && (pe.sectionFlags(i) & kWrite))
                << pe.sectionName(i);
            if (pe.sectionFlags(i) & kExecute) {
                // `executable` equal to the section count means none found yet, so a second
                // executable section fails here.
                EXPECT_EQ(executable, pe.sectionCount()) << "two executable sections";
                executable = i;
            }
        }
        ASSERT_LT(executable, pe.sectionCount());
        const std::uint64_t entryPoint = number(image, pe.optional + 16, 4);
        EXPECT_EQ(pe.sectionOf(entryPoint), executable);

        // The export table: the module's own name, ordinal base 1, ordinal 1 the decorated
        // name and ordinal 2 the plain one, both leading to the same code.
        const std::uint64_t exports = pe.at(pe.directoryRva(0));
        // The addresses in the export table are RVAs, not file offsets, so each goes through at()
        // before it is read.
        EXPECT_EQ(cString(image, pe.at(number(image, exports + 12, 4))), name);
        EXPECT_EQ(number(image, exports + 16, 4), 1u);
        ASSERT_EQ(number(image, exports + 20, 4), 2u);
        ASSERT_EQ(number(image, exports + 24, 4), 2u);
        const std::uint64_t functions = pe.at(number(image, exports + 28, 4));
        const std::uint64_t names = pe.at(number(image, exports + 32, 4));
        const std::uint64_t ordinals = pe.at(number(image, exports + 36, 4));
        // The names must be in byte order because the loader may search them by halves: '?' is
        // 0x3F and comes before 'L', 0x4C.
        EXPECT_EQ(cString(image, pe.at(number(image, names, 4))), decorated);
        EXPECT_EQ(cString(image, pe.at(number(image, names + 4, 4))), "LookupCall");
        EXPECT_EQ(number(image, ordinals, 2), 0u) << "ordinal 1 less the base";
        EXPECT_EQ(number(image, ordinals + 2, 2), 1u) << "ordinal 2 less the base";
        const std::uint64_t lookup = number(image, functions, 4);
        EXPECT_EQ(number(image, functions + 4, 4), lookup);
        EXPECT_EQ(pe.sectionOf(lookup), executable);
        EXPECT_NE(lookup, entryPoint);

        // The base relocations: one block holding the one address in the code, that of
        // the table, which lies in a read-only section; the block padded with type 0.
        ASSERT_EQ(pe.directorySize(5), 12u);
        const std::uint64_t block = pe.at(pe.directoryRva(5));
        EXPECT_EQ(number(image, block + 4, 4), 12u);
        // The top 4 bits are the relocation type and the low 12 the offset within the block's
        // page: 0xA005 in a block for page 0x1000 is type 10 at RVA 0x1005.
        const std::uint64_t entry = number(image, block + 8, 2);
        EXPECT_EQ(entry >> 12, wide ? 10u : 3u) << "DIR64 or HIGHLOW";
        EXPECT_EQ(number(image, block + 10, 2), 0u) << "padding";
        const std::uint64_t fixed = number(image, block, 4) + (entry & 0xFFF);
        EXPECT_EQ(pe.sectionOf(fixed), executable);
        const std::uint64_t imageBase = number(image, pe.optional + (wide ? 24 : 28), wide ? 8 : 4);
        // The code stores the table's full address for the preferred base, so taking the base away
        // gives an RVA: 0x10003000 less 0x10000000 is 0x3000.
        const std::uint64_t target = number(image, pe.at(fixed), wide ? 8 : 4) - imageBase;
        const unsigned tableSection = pe.sectionOf(target);
        ASSERT_LT(tableSection, pe.sectionCount());
        EXPECT_EQ(pe.sectionFlags(tableSection) & (kExecute | kWrite), 0u);
    }
}

constexpr std::uint32_t kPtLoad = 1, kPtDynamic = 2, kPtGnuStack = 0x6474E551;

TEST(ElfImage, HeadersReadBackAsASharedObjectThatNeedsNothing) {
    const std::string name = "libheaders.so";
    const std::string image = build(Target::LinuxX86_64, name, entriesOf(stations()));
    writeFile(name, image);

    const callbookhost::ModuleFile module = callbookhost::readModuleFile(name);
    EXPECT_EQ(module.format, callbookhost::ModuleFile::Format::Elf);
    EXPECT_EQ(module.machine, "x86-64");
    EXPECT_EQ(module.bits, 64);
    EXPECT_EQ(module.exports, std::vector<std::string>{"LookupCall"});

    // The literal is split because a hex escape takes every hex digit after it: written as one,
    // the E of ELF would become part of the escape.
    ASSERT_EQ(image.substr(0, 4),
              "\x7F"
              "ELF");
    EXPECT_EQ(number(image, 16, 2), 3u) << "ET_DYN";
    const std::uint64_t phoff = number(image, 32, 8), phnum = number(image, 56, 2);
    bool stack = false;
    std::uint64_t dynamic = 0, dynamicSize = 0;
    for (std::uint64_t i = 0; i < phnum; ++i) {
        const std::uint64_t ph = phoff + 56 * i;
        const auto type = number(image, ph, 4), flags = number(image, ph + 4, 4);
        EXPECT_FALSE((flags & 1) && (flags & 2)) << "segment " << i << " writable and executable";
        if (type == kPtGnuStack) {
            // The header has to be present as well as lack the execute flag, since a loader may
            // give a program an executable stack when a library does not state its needs.
            stack = true;
            EXPECT_EQ(flags & 1, 0u) << "the stack is not executable";
        }
        if (type == kPtLoad) {
            // Segments are mapped by whole pages, so file offset and address must agree within the
            // page: offset 0x2340 may go to address 0x3340, but not to 0x3000.
            EXPECT_EQ(number(image, ph + 8, 8) % 0x1000, number(image, ph + 16, 8) % 0x1000);
            EXPECT_LE(number(image, ph + 8, 8) + number(image, ph + 32, 8), image.size());
        }
        if (type == kPtDynamic) {
            dynamic = number(image, ph + 8, 8);
            dynamicSize = number(image, ph + 32, 8);
        }
    }
    EXPECT_TRUE(stack);
    // Offset 0 is the ELF header's own place, so 0 can stand for a dynamic segment not found.
    ASSERT_NE(dynamic, 0u);

    // The dynamic section: hash tables, symbols and strings, a soname of the file's own
    // name, and nothing needed or relocated.
    std::uint64_t strings = 0, soname = 0;
    bool hash = false, gnuHash = false, ended = false;
    // Each entry is an 8-byte tag and an 8-byte value. The walk stops at the null tag or at the
    // segment's end, and `ended` tells the two apart: a section without its terminator fails
    // below.
    for (std::uint64_t at = dynamic; at + 16 <= dynamic + dynamicSize && !ended; at += 16) {
        const std::uint64_t tag = number(image, at, 8), value = number(image, at + 8, 8);
        switch (tag) {
            case 0:
                ended = true;
                break;
            case 4:
                hash = true;
                break;
            case 0x6FFFFEF5:
                gnuHash = true;
                break;
            case 5:
                strings = value;
                break;
            case 14:
                soname = value;
                break;
            case 1:
                ADD_FAILURE() << "DT_NEEDED";
                break;
            // These are the tags for the relocation tables in their several forms (RELA, REL, PLT
            // and RELR) and for relocations in the code.
            case 7:
            case 17:
            case 23:
            case 22:
            case 36:
                ADD_FAILURE() << "relocation tag " << tag;
                break;
            default:
                break;
        }
    }
    EXPECT_TRUE(ended && hash && gnuHash);
    // Joined only after the loop, as the two tags may come in either order. The string table's
    // value is an address but serves here as a file offset, which holds only while the segment
    // with the strings is laid out at an address equal to its offset.
    EXPECT_EQ(cString(image, strings + soname), name);
}

}  // namespace
}  // namespace imagetest
