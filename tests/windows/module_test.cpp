// OrlixCallBook.dll as the loader sees it: its export, import and resource directories
// and header flags read from the loaded image, its entry routine, its calling
// convention, and loading and unloading it again and again.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "stack_probe.hpp"
#include "support/lookup_cases.hpp"

namespace orlixtest {
namespace {

// Checks the DLL in its mapped form by walking PE structures from the module's base address and by
// calling into it through bound pointers. Most tests share a fixture whose setup loads the module
// and whose teardown drops that reference; its helpers turn relative addresses into pointers, so
// they work only between the two. Tests that exercise the lookup end in one shared record check,
// which shows that the module still answers correctly after whatever the test did to it. The
// lifetime test stays outside the fixture because it needs the module unmapped at its start.
constexpr char kModuleName[] = "OrlixCallBook.dll";

// Yields null when the name is not exported; expectRecordThrough checks for that before calling.
// The pointer is valid only while the module stays loaded.
LookupFn bindPlain(HMODULE module) {
    return reinterpret_cast<LookupFn>(
        reinterpret_cast<void*>(GetProcAddress(module, "LookupCall")));
}

// Looks the record up through `fn` and compares it with the expected bytes.
void expectRecordThrough(LookupFn fn) {
    // A failed ASSERT returns from this helper only, so the calling test carries on.
    ASSERT_NE(fn, nullptr);
    std::vector<char> buffer(300, '\x5A');
    ASSERT_EQ(fn("ctx", "QZ7KVM", buffer.data(), 300), LookupFound);
    EXPECT_EQ(std::string(buffer.data(), kRecordSize), expectedRecord());
    // The record fills indexes 0 to 233, its NUL included, so index 234 must still hold the fill
    // byte. A write one byte too far shows up here.
    EXPECT_EQ(buffer[kRecordSize], '\x5A');
}

// Each test loads the module itself and unloads it at the end.
class ModuleTest : public testing::Test {
  protected:
    void SetUp() override {
        module = LoadLibraryA(kModuleName);
        // If this fails, the test body is skipped but TearDown still runs, hence the null check
        // there.
        ASSERT_NE(module, nullptr) << "LoadLibrary failed, error " << GetLastError();
        base = reinterpret_cast<const unsigned char*>(module);
    }
    void TearDown() override {
        if (module != nullptr) {
            EXPECT_TRUE(FreeLibrary(module));
        }
    }

    // A loaded module's handle is its base address, where the DOS header lies; e_lfanew is the
    // offset from there to the NT headers.
    const IMAGE_NT_HEADERS& headers() const {
        const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
        return *reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    }
    const IMAGE_DATA_DIRECTORY& directory(int index) const {
        return headers().OptionalHeader.DataDirectory[index];
    }
    // Adding an RVA straight to the base is right only for a mapped image. In the file on disk,
    // sections lie at other offsets.
    template <typename T>
    const T* at(DWORD rva) const {
        return reinterpret_cast<const T*>(base + rva);
    }

    HMODULE module = nullptr;
    const unsigned char* base = nullptr;
};

TEST_F(ModuleTest, BindsOneEntryByBothNamesAndOrdinalsOnly) {
    FARPROC plain = GetProcAddress(module, "LookupCall");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(GetProcAddress(module, LookupCallDecoratedName), plain);
    EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCEA(1)), plain);
    EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCEA(2)), plain);
    // Ordinals start at 1 and there are two, so 3 is the first one past the end.
    EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCEA(3)), nullptr);
    EXPECT_EQ(GetProcAddress(module, "DllMain"), nullptr);
    // The C++ mangled form of LookupCall's signature, which would be exported if the function
    // lacked C linkage.
    EXPECT_EQ(GetProcAddress(module, "_Z10LookupCallPKcS0_Pci"), nullptr);
}

TEST_F(ModuleTest, ExportDirectoryNamesTheModuleAndMapsNamesToOrdinals) {
    const IMAGE_DATA_DIRECTORY& entry = directory(IMAGE_DIRECTORY_ENTRY_EXPORT);
    ASSERT_NE(entry.VirtualAddress, 0u);
    const auto& exports = *at<IMAGE_EXPORT_DIRECTORY>(entry.VirtualAddress);

    EXPECT_STREQ(at<char>(exports.Name), kModuleName);
    EXPECT_EQ(exports.Base, 1u);
    EXPECT_EQ(exports.TimeDateStamp, 0u);
    // Both counts are asserted, not just expected, because the code below indexes two elements of
    // each array.
    ASSERT_EQ(exports.NumberOfFunctions, 2u);
    ASSERT_EQ(exports.NumberOfNames, 2u);

    const DWORD* functions = at<DWORD>(exports.AddressOfFunctions);
    const DWORD* names = at<DWORD>(exports.AddressOfNames);
    const WORD* ordinals = at<WORD>(exports.AddressOfNameOrdinals);
    // Two slots with the same address: this is why either ordinal binds the same entry.
    EXPECT_EQ(functions[0], functions[1]);
    EXPECT_NE(functions[0], 0u);
    // Names are sorted; each name's ordinal is its index plus the base.
    EXPECT_STREQ(at<char>(names[0]), LookupCallDecoratedName);
    // The name-ordinal table holds zero-based indexes into the function table, so index 0 plus
    // base 1 gives ordinal 1.
    EXPECT_EQ(ordinals[0] + exports.Base, 1u);
    EXPECT_STREQ(at<char>(names[1]), "LookupCall");
    EXPECT_EQ(ordinals[1] + exports.Base, 2u);
}

TEST_F(ModuleTest, ImportsNothingAndHasNoResourcesOrTls) {
    const IMAGE_DATA_DIRECTORY& entry = directory(IMAGE_DIRECTORY_ENTRY_IMPORT);
    std::vector<std::string> imported;
    if (entry.VirtualAddress != 0) {
        // The descriptor array carries no count; an entry with a zero Name ends it.
        for (const auto* d = at<IMAGE_IMPORT_DESCRIPTOR>(entry.VirtualAddress); d->Name != 0; ++d)
            imported.emplace_back(at<char>(d->Name));
    }
    // The message is evaluated only on failure, when the list has at least one element, so front()
    // is never called on an empty vector.
    EXPECT_TRUE(imported.empty()) << "imports from " << imported.front();

    const IMAGE_DATA_DIRECTORY& resources = directory(IMAGE_DIRECTORY_ENTRY_RESOURCE);
    EXPECT_EQ(resources.VirtualAddress, 0u);
    EXPECT_EQ(resources.Size, 0u);
    EXPECT_EQ(directory(IMAGE_DIRECTORY_ENTRY_TLS).Size, 0u);
}

TEST_F(ModuleTest, HeadersCarryTheSecurityFlagsAndNoTimestamp) {
    const IMAGE_NT_HEADERS& nt = headers();
    EXPECT_TRUE(nt.FileHeader.Characteristics & IMAGE_FILE_DLL);
    EXPECT_EQ(nt.FileHeader.TimeDateStamp, 0u);
    const WORD flags = nt.OptionalHeader.DllCharacteristics;
    EXPECT_TRUE(flags & IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE);
    EXPECT_TRUE(flags & IMAGE_DLLCHARACTERISTICS_NX_COMPAT);
    EXPECT_TRUE(flags & IMAGE_DLLCHARACTERISTICS_NO_SEH);
}

TEST_F(ModuleTest, DynamicBaseComesWithRelocationsSoTheImageCanMove) {
    ASSERT_TRUE(headers().OptionalHeader.DllCharacteristics &
                IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE);
    // Windows leaves an image without base relocations at its preferred address.
    const IMAGE_DATA_DIRECTORY& entry = directory(IMAGE_DIRECTORY_ENTRY_BASERELOC);
    ASSERT_NE(entry.VirtualAddress, 0u);
    ASSERT_GT(entry.Size, sizeof(IMAGE_BASE_RELOCATION));
    const auto& block = *at<IMAGE_BASE_RELOCATION>(entry.VirtualAddress);
    // SizeOfBlock counts the 8-byte block header too, so a value of exactly 8 would mean no
    // relocations follow.
    EXPECT_GT(block.SizeOfBlock, sizeof(IMAGE_BASE_RELOCATION)) << "a block with no entries";
    EXPECT_LE(block.SizeOfBlock, entry.Size);
}

TEST_F(ModuleTest, EntryRoutineAnswersTrueToEveryNotification) {
    using EntryFn = BOOL(WINAPI*)(HINSTANCE, DWORD, LPVOID);
    const DWORD rva = headers().OptionalHeader.AddressOfEntryPoint;
    // Zero here would mean that the image has no entry routine, and the call below would jump to
    // the module's base.
    ASSERT_NE(rva, 0u);
    const auto entry = reinterpret_cast<EntryFn>(reinterpret_cast<uintptr_t>(base + rva));
    for (DWORD reason :
         {DLL_PROCESS_ATTACH, DLL_THREAD_ATTACH, DLL_THREAD_DETACH, DLL_PROCESS_DETACH}) {
        SCOPED_TRACE(reason);
        // These calls come on top of the loader's own. The detach reason passed here does not
        // unload anything, so the module can still be used afterwards.
        EXPECT_EQ(entry(module, reason, nullptr), TRUE);
        EXPECT_EQ(entry(module, reason, reinterpret_cast<LPVOID>(1)), TRUE);  // static load
    }
    // Nothing the routine was told changes what the module answers.
    expectRecordThrough(bindPlain(module));
}

TEST_F(ModuleTest, ThreadsStartedAndEndedWhileLoadedNeedNothing) {
    const LookupFn fn = bindPlain(module);
    for (int round = 0; round < 20; ++round) {
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) threads.emplace_back([fn] { expectRecordThrough(fn); });
        // Joining before the next round also ensures that no thread is still inside the module
        // when TearDown frees it.
        for (std::thread& thread : threads) thread.join();
    }
    expectRecordThrough(fn);
}

TEST(ModuleLifetime, LoadCallUnloadRepeatedAnswersAlike) {
    // A reference held elsewhere would keep the module mapped after FreeLibrary, and the loop
    // would never test a real unload. GetModuleHandle takes no reference of its own.
    ASSERT_EQ(GetModuleHandleA(kModuleName), nullptr) << "module already loaded";
    for (int i = 0; i < 200; ++i) {
        SCOPED_TRACE(i);
        HMODULE module = LoadLibraryA(kModuleName);
        ASSERT_NE(module, nullptr);
        expectRecordThrough(bindPlain(module));
        ASSERT_TRUE(FreeLibrary(module));
        ASSERT_EQ(GetModuleHandleA(kModuleName), nullptr) << "unload left the module mapped";
    }
}

#if defined(ORLIX_HAVE_STACK_PROBE) && defined(__i386__)
// Under stdcall the callee pops its own arguments, which gives the probe a known case of the wrong
// convention.
int __stdcall calleeCleans(const char*, const char*, char*, int) {
    return 7;
}

// A cdecl function that overwrites esi, which it is obliged to keep.
extern "C" int clobbersEsi(const char*, const char*, char*, int);
// The plain ret leaves the arguments on the stack as cdecl requires, so the register is the only
// fault the probe should report.
asm(R"(
    .text
    .globl _clobbersEsi
_clobbersEsi:
    movl  $0, %esi
    movl  $5, %eax
    ret
)");

TEST_F(ModuleTest, CalleeLeavesItsArgumentsForTheCallerAndKeepsItsRegisters) {
    // The probe itself tells the conventions and a clobbered register apart.
    int removed = -1, clobbered = -1;
    EXPECT_EQ(orlixCallMeasuringStack(reinterpret_cast<LookupFn>(&calleeCleans), "", "", nullptr, 0,
                                      &removed, &clobbered),
              7);
    // Four arguments of 4 bytes each on 32-bit x86.
    EXPECT_EQ(removed, 16);
    EXPECT_EQ(clobbered, 0);
    EXPECT_EQ(orlixCallMeasuringStack(&clobbersEsi, "", "", nullptr, 0, &removed, &clobbered), 5);
    EXPECT_EQ(removed, 0);
    EXPECT_EQ(clobbered, 2);

    std::vector<char> buffer(300);
    for (const char* call : {"QZ7KVM", "N0CALL"}) {
        SCOPED_TRACE(call);
        // Resetting to -1 keeps the zeros of the previous pass from satisfying the checks below.
        removed = clobbered = -1;
        const int result = orlixCallMeasuringStack(bindPlain(module), "ctx", call, buffer.data(),
                                                   300, &removed, &clobbered);
        EXPECT_EQ(result, std::strcmp(call, "QZ7KVM") == 0 ? LookupFound : LookupNotFound);
        EXPECT_EQ(removed, 0);
        EXPECT_EQ(clobbered, 0);
    }
    // The unknown call ran last with the same buffer, so finding the record intact also shows that
    // a failed lookup leaves these bytes alone.
    EXPECT_EQ(std::string(buffer.data(), kRecordSize), expectedRecord());
}
#endif

}  // namespace
}  // namespace orlixtest
