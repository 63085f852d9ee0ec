// Built modules loaded as a host loads them (dlopen on Linux, LoadLibrary under Windows
// and Wine), bound by each name and ordinal they export, answering the contract's cases
// and every station of their table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "fixture.hpp"
#include "guarded_page.hpp"
#include "loaded_module.hpp"
#include "lookup_table.hpp"
#include "module_image.hpp"
#include "support/lookup_cases.hpp"

namespace imagetest {
namespace {

using callbookbuild::Target;
using orlixtest::Binding;

#if defined(_WIN64)
constexpr Target kTarget = Target::Win64;
constexpr const char* kSuffix = ".dll";
#elif defined(_WIN32)
constexpr Target kTarget = Target::Win32;
constexpr const char* kSuffix = ".dll";
#else
constexpr Target kTarget = Target::LinuxX86_64;
constexpr const char* kSuffix = ".so";
#endif

// Builds the module of `list` into the working folder as `stem` and the platform's suffix,
// and returns its path.
std::string writeModule(const std::string& stem, const std::vector<Station>& list) {
    const std::string name = stem + kSuffix;
    std::string image, error;
    EXPECT_TRUE(callbookbuild::buildModuleImage(kTarget, name, entriesOf(list), image, error))
        << error;
    std::FILE* file = std::fopen(name.c_str(), "wb");
    EXPECT_NE(file, nullptr);
    if (file != nullptr) {
        EXPECT_EQ(std::fwrite(image.data(), 1, image.size(), file), image.size());
        EXPECT_EQ(std::fclose(file), 0);
    }
#if defined(_WIN32)
    return ".\\" + name;
#else
    return "./" + name;
#endif
}

// Every way a host reaches LookupCall in `module`: by its plain name, and on Windows by the
// decorated name and both ordinals too.
std::vector<Binding> bindings(const LoadedModule& module) {
    std::vector<Binding> list = {{"plain name", module.bind("LookupCall")}};
#if defined(_WIN32)
    list.push_back({"decorated name", module.bind(LookupCallDecoratedName)});
    list.push_back({"ordinal 1", module.bindOrdinal(1)});
    list.push_back({"ordinal 2", module.bindOrdinal(2)});
#endif
    for (const Binding& b : list) EXPECT_NE(b.fn, nullptr) << b.name;
    return list;
}

constexpr char kFill = '\x5A';

// Looks `call` up with `size` bytes declared and checks the result and every byte of the
// buffer: the record and its NUL on success, nothing written otherwise.
void expectLookup(const Binding& b, const char* context, const char* call, int size, int expected,
                  const std::string* record, bool nullBuffer = false) {
    std::vector<char> buffer(static_cast<std::size_t>(orlixtest::kBufferCapacity), kFill);
    const int result = b.fn(context, call, nullBuffer ? nullptr : buffer.data(), size);
    ASSERT_EQ(result, expected) << b.name << ", call '" << (call ? call : "(null)") << "', size "
                                << size;
    std::vector<char> want(buffer.size(), kFill);
    if (result == LookupFound && record != nullptr)
        std::copy(record->begin(), record->end(), want.begin()), want[record->size()] = '\0';
    EXPECT_TRUE(buffer == want) << b.name << ", call '" << call << "': buffer written wrongly";
}

TEST(BuiltModule, AnswersEveryContractCase) {
    LoadedModule module(writeModule("contract", stations()));
    ASSERT_TRUE(module.loaded()) << module.error();
    const std::string record(orlixtest::expectedRecord().c_str());
    for (const Binding& b : bindings(module)) {
        for (const orlixtest::LookupCase& c : orlixtest::lookupCases()) {
            SCOPED_TRACE(c.name);
            expectLookup(b, c.context, c.call, c.bufferSize, c.expected, &record, c.nullBuffer);
        }
    }
}

TEST(BuiltModule, FindsEachStationExactlyAndNoOther) {
    LoadedModule module(writeModule("stations", stations()));
    ASSERT_TRUE(module.loaded()) << module.error();
    for (const Binding& b : bindings(module)) {
        for (const Station& s : stations()) {
            const int size = static_cast<int>(s.record.size()) + 1;
            if (size + 1 > orlixtest::kBufferCapacity) {
                // Too large for the shared buffer: checked on its own below.
                continue;
            }
            expectLookup(b, "ctx", s.callsign.c_str(), size + 1, LookupFound, &s.record);
            expectLookup(b, "ctx", s.callsign.c_str(), size, LookupBufferTooSmall, nullptr);
            expectLookup(b, "", s.callsign.c_str(), size + 1, LookupNoContext, nullptr);
        }
        for (const std::string& call : absentCallsigns())
            expectLookup(b, "ctx", call.c_str(), orlixtest::kBufferCapacity, LookupNotFound,
                         nullptr);
    }
}

// A callsign is read a word at a time unless its first 8 bytes cross into another page:
// both ways find the same stations, wherever the callsign lies up to a page's end, and
// neither reads into the next page, which here may not be read.
TEST(BuiltModule, ReadsCallsignsWhereverTheyLie) {
    LoadedModule module(writeModule("placement", stations()));
    ASSERT_TRUE(module.loaded()) << module.error();
    const Binding b{"plain name", module.bind("LookupCall")};
    ASSERT_NE(b.fn, nullptr);
    char* const page = guardedPage();
    ASSERT_NE(page, nullptr);
    for (const char* call :
         {"QZ7KVM", "D", "AB", "DL1AB", "DL1ABC", "ONLYCALL", "LEN70000", "K1KEY"}) {
        const Station* station = nullptr;
        for (const Station& s : stations())
            if (s.callsign == call) station = &s;
        ASSERT_NE(station, nullptr) << call;
        const std::size_t size = std::strlen(call) + 1;
        for (std::size_t before = 0; before < 16; ++before) {
            // The callsign's NUL `before` bytes before the end of the first page.
            char* at = page + kPageSize - before - size;
            std::memcpy(at, call, size);
            std::vector<char> buffer(station->record.size() + 2, kFill);
            ASSERT_EQ(b.fn("ctx", at, buffer.data(), static_cast<int>(buffer.size())), LookupFound)
                << call << " ending " << before << " bytes before a page's end";
            EXPECT_EQ(std::string(buffer.data(), station->record.size()), station->record);
            at[size - 2] = static_cast<char>(at[size - 2] + 1);  // the last byte changed
            EXPECT_EQ(b.fn("ctx", at, buffer.data(), static_cast<int>(buffer.size())),
                      LookupNotFound)
                << call << " changed, ending " << before << " bytes before a page's end";
        }
    }
}

// Records whose station's key they hold are copied by size: each size at the edges of the
// ways of copying and of storing them (up to the largest a buffer here holds) comes out
// whole, its NUL after it and nothing beyond, and one byte less room is too small.
TEST(BuiltModule, CopiesRecordsHoldingTheirKeysOfEverySize) {
    std::vector<Station> table;
    for (const std::size_t size :
         {7u,   8u,   9u,   16u,  17u,  32u,  33u,  64u,  65u,   66u,    100u,  127u,
          128u, 129u, 130u, 200u, 255u, 256u, 257u, 258u, 1000u, 65534u, 65535u}) {
        // the size with the NUL; "\x01\x02" R<size> "\x01\x03" and bytes 2 to 255 after it
        const std::string call = "R" + std::to_string(size);
        std::string record = "\x01\x02" + call + "\x01\x03";
        for (std::size_t i = 0; record.size() + 1 < size; ++i)
            record.push_back(static_cast<char>(2 + (i * 37 + size) % 254));
        ASSERT_EQ(record.size() + 1, size);
        table.push_back({call, record});
    }
    LoadedModule module(writeModule("sizes", table));
    ASSERT_TRUE(module.loaded()) << module.error();
    for (const Binding& b : bindings(module)) {
        for (const Station& s : table) {
            SCOPED_TRACE(s.callsign);
            const int size = static_cast<int>(s.record.size()) + 1;
            expectLookup(b, "ctx", s.callsign.c_str(), size + 1, LookupFound, &s.record);
            expectLookup(b, "ctx", s.callsign.c_str(), size, LookupBufferTooSmall, nullptr);
            expectLookup(b, "ctx", s.callsign.c_str(), size + 1, LookupBufferTooSmall, nullptr,
                         true);
        }
    }
}

TEST(BuiltModule, CopiesARecordLargerThanAnyBufferAbove) {
    const auto found = std::find_if(stations().begin(), stations().end(),
                                    [](const Station& s) { return s.callsign == "LEN70000"; });
    ASSERT_NE(found, stations().end());
    const Station& big = *found;
    LoadedModule module(writeModule("large", stations()));
    ASSERT_TRUE(module.loaded()) << module.error();
    for (const Binding& b : bindings(module)) {
        std::vector<char> buffer(big.record.size() + 2, kFill);
        ASSERT_EQ(b.fn("ctx", "LEN70000", buffer.data(), static_cast<int>(buffer.size())),
                  LookupFound);
        EXPECT_EQ(std::string(buffer.data(), big.record.size()), big.record);
        EXPECT_EQ(buffer[big.record.size()], '\0');
        EXPECT_EQ(buffer[big.record.size() + 1], kFill);
        std::vector<char> untouched(buffer.size(), kFill);
        buffer = untouched;
        EXPECT_EQ(b.fn("ctx", "LEN70000", buffer.data(), static_cast<int>(buffer.size()) - 1),
                  LookupBufferTooSmall);
        EXPECT_TRUE(buffer == untouched);
    }
}

TEST(BuiltModule, EmptyTableFindsNothing) {
    LoadedModule module(writeModule("empty", {}));
    ASSERT_TRUE(module.loaded()) << module.error();
    for (const Binding& b : bindings(module)) {
        expectLookup(b, "ctx", "QZ7KVM", 4096, LookupNotFound, nullptr);
        expectLookup(b, "ctx", "", 4096, LookupNotFound, nullptr);
        expectLookup(b, "", "QZ7KVM", 4096, LookupNoContext, nullptr);
    }
}

// With one station every callsign asked for lands in its bucket, so each is compared with
// its key: one that is its key's bytes followed by the record's next fields must not match
// across the key's end, whether it is read as one word (up to 7 bytes) or byte by byte.
TEST(BuiltModule, OneStationMatchesItsKeyAlone) {
    const Station only{"AB",
                       "\x01\x02"
                       "AB\x01\x03"
                       "X\x01\x04"
                       "Y\x01\x05"};
    LoadedModule module(writeModule("one", {only}));
    ASSERT_TRUE(module.loaded()) << module.error();
    for (const Binding& b : bindings(module)) {
        expectLookup(b, "ctx", "AB", 100, LookupFound, &only.record);
        for (const char* call :
             {"AB\x01\x03X", "AB\x01\x03X\x01\x04Y", "AB\x01", "AB\x01\x03", "A", "ABC", "", "B",
              "\x01\x02"
              "AB"})
            expectLookup(b, "ctx", call, 100, LookupNotFound, nullptr);
    }
}

// A callsign made of a key's first bytes that shares that key's bucket begins like the key
// at every byte it has: it must still not be found, nor the key found for it, whatever the
// key's length (read as one word up to 7 bytes, byte by byte from 8) and whether the key is
// held in its record or apart from it. The stations are chosen so that each shorter
// callsign asked for lands in its key's bucket.
TEST(BuiltModule, ACallsignBeginningAKeyOfItsBucketIsNotThatKey) {
    constexpr std::size_t kStations = 14;  // two of each length
    const std::uint32_t buckets = callbookbuild::bucketCount(kStations);
    const auto bucket = [buckets](const std::string& call) {
        return callbookbuild::bucketOf(callbookbuild::callsignHash(call), buckets);
    };
    std::vector<Station> table;
    std::vector<std::string> shorter;
    const std::size_t lengths[] = {2, 7, 8, 9, 16, 17, 30};
    for (unsigned i = 0; table.size() < kStations && i < 100000; ++i) {
        const std::size_t length = lengths[table.size() % std::size(lengths)];
        // letters that vary with i throughout, the last byte too, so that some shorter
        // callsign shares its key's bucket
        std::string key;
        for (std::size_t k = 0; k < length; ++k) {
            const std::uint32_t mixed =
                (i + 1) * 2654435761u + static_cast<std::uint32_t>(k) * 40503u;
            key.push_back(static_cast<char>('A' + (mixed >> 20) % 26));
        }
        const std::string prefix = key.substr(0, length - 1);
        if (std::any_of(table.begin(), table.end(),
                        [&](const Station& s) { return s.callsign == key; }))
            continue;
        if (bucket(prefix) != bucket(key)) continue;
        // every third key apart from its record
        const std::string record = table.size() % 3 == 2 ? "\x01\x03"
                                                           "apart"
                                                         : "\x01\x02" + key + "\x01\x03in";
        table.push_back({key, record});
        shorter.push_back(prefix);
    }
    ASSERT_EQ(table.size(), kStations);
    LoadedModule module(writeModule("prefixes", table));
    ASSERT_TRUE(module.loaded()) << module.error();
    for (const Binding& b : bindings(module)) {
        for (std::size_t i = 0; i < table.size(); ++i) {
            SCOPED_TRACE(table[i].callsign);
            expectLookup(b, "ctx", table[i].callsign.c_str(), 100, LookupFound, &table[i].record);
            expectLookup(b, "ctx", shorter[i].c_str(), 100, LookupNotFound, nullptr);
        }
    }
}

// Callsigns that share a bucket and its filter bit pass the filter test together, so each
// must still be compared in full with the keys of the bucket: a key held in its record and
// one stored apart, each found beside another known callsign of the same bit, and neither
// found for a callsign of the same bit that is not known, nor for a key's first bytes
// (read as one word up to 7 bytes, byte by byte from 8).
TEST(BuiltModule, CallsignsSharingAFilterBitAreComparedInFull) {
    constexpr std::size_t kStations = 12;
    const std::uint32_t buckets = callbookbuild::bucketCount(kStations);
    const auto spot = [buckets](const std::string& call) {
        const std::uint64_t hash = callbookbuild::callsignHash(call);
        return std::pair{callbookbuild::bucketOf(hash, buckets),
                         callbookbuild::filterBitOf(hash, buckets)};
    };
    // Pairs of callsigns of 3 to 7 bytes with the same spot.
    std::vector<std::pair<std::string, std::string>> pairs;
    std::vector<std::string> seen;
    for (unsigned i = 0; pairs.size() < 4 && i < 100000; ++i) {
        const std::string call = "Z" + std::to_string(i * 7919 % 1000000);
        const auto match = std::find_if(seen.begin(), seen.end(), [&](const std::string& other) {
            return spot(other) == spot(call);
        });
        if (match == seen.end()) {
            seen.push_back(call);
            continue;
        }
        pairs.push_back({*match, call});
        seen.erase(match);
    }
    ASSERT_EQ(pairs.size(), 4u);
    // Keys of 3, 7, 8 and 9 bytes (of any byte but NUL and 0x01) whose first bytes but the
    // last have their spot.
    std::vector<std::string> prefixed;
    for (const std::size_t length : {3u, 7u, 8u, 9u}) {
        for (std::uint64_t i = 1; i < 1000000; ++i) {
            std::string key;
            for (std::size_t k = 0; k < length; ++k) {
                std::uint64_t mixed = i * 0x9E3779B97F4A7C15u + k * 0xBF58476D1CE4E5B9u;
                mixed ^= mixed >> 31;
                key.push_back(static_cast<char>(2 + (mixed >> 24) % 254));
            }
            if (spot(key) == spot(key.substr(0, length - 1))) {
                prefixed.push_back(key);
                break;
            }
        }
    }
    ASSERT_EQ(prefixed.size(), 4u);
    const auto inside = [](const std::string& call) {
        return Station{call, "\x01\x02" + call + "\x01\x03in"};
    };
    const auto apart = [](const std::string& call) {
        return Station{call, "\x01\x02other\x01\x03apart"};
    };
    // known and not known: a key inside, a key apart; both known: inside and apart, and
    // both apart; the keys with their first bytes' spot, inside and apart in turn
    std::vector<Station> known = {inside(pairs[0].first), apart(pairs[1].first),
                                  inside(pairs[2].first), apart(pairs[2].second),
                                  apart(pairs[3].first),  apart(pairs[3].second)};
    std::vector<std::string> unknown = {pairs[0].second, pairs[1].second};
    for (std::size_t i = 0; i < prefixed.size(); ++i) {
        known.push_back(i % 2 == 0 ? inside(prefixed[i]) : apart(prefixed[i]));
        unknown.push_back(prefixed[i].substr(0, prefixed[i].size() - 1));
    }
    std::vector<Station> table = known;
    for (std::size_t i = 0; table.size() < kStations && i < seen.size(); ++i)
        table.push_back(inside(seen[i]));
    ASSERT_EQ(table.size(), kStations);
    LoadedModule module(writeModule("shared_bits", table));
    ASSERT_TRUE(module.loaded()) << module.error();
    for (const Binding& b : bindings(module)) {
        for (const Station& s : known) {
            SCOPED_TRACE(s.callsign);
            expectLookup(b, "ctx", s.callsign.c_str(), 100, LookupFound, &s.record);
        }
        for (const std::string& call : unknown) {
            SCOPED_TRACE(call);
            expectLookup(b, "ctx", call.c_str(), 100, LookupNotFound, nullptr);
        }
    }
}

TEST(BuiltModule, ExportsLookupCallAlone) {
    LoadedModule module(writeModule("exports", stations()));
    ASSERT_TRUE(module.loaded()) << module.error();
    EXPECT_EQ(module.bind("callbook_entry"), nullptr);
    EXPECT_EQ(module.bind("lookupcall"), nullptr);
#if defined(_WIN32)
    const LookupCallFunction plain = module.bind("LookupCall");
    EXPECT_EQ(module.bind(LookupCallDecoratedName), plain);
    EXPECT_EQ(module.bindOrdinal(1), plain);
    EXPECT_EQ(module.bindOrdinal(2), plain);
    EXPECT_EQ(module.bindOrdinal(3), nullptr);
#endif
}

#if defined(_WIN32)
// The entry routine, called as the loader calls it, reports success for each of the four
// notifications, for a dynamic and a static load alike.
TEST(BuiltModule, EntryRoutineReportsSuccessForEveryNotification) {
    LoadedModule module(writeModule("entry", stations()));
    ASSERT_TRUE(module.loaded()) << module.error();
    const auto* base = static_cast<const unsigned char*>(module.base());
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const DWORD rva = nt->OptionalHeader.AddressOfEntryPoint;
    ASSERT_NE(rva, 0u);
    using EntryFn = BOOL(WINAPI*)(HINSTANCE, DWORD, LPVOID);
    const auto entry = reinterpret_cast<EntryFn>(reinterpret_cast<uintptr_t>(base + rva));
    const auto instance = reinterpret_cast<HINSTANCE>(const_cast<unsigned char*>(base));
    for (const DWORD reason :
         {DLL_PROCESS_ATTACH, DLL_THREAD_ATTACH, DLL_THREAD_DETACH, DLL_PROCESS_DETACH}) {
        EXPECT_EQ(entry(instance, reason, nullptr), TRUE) << reason;
        EXPECT_EQ(entry(instance, reason, reinterpret_cast<LPVOID>(1)), TRUE) << reason;
    }
}
#endif

// Threads started and ended while the module is loaded reach its entry routine, which
// must report success; so must loading and unloading it again.
TEST(BuiltModule, LoadsAgainAndAgainWithThreadsComingAndGoing) {
    const std::string path = writeModule("reload", stations());
    for (int round = 0; round < 3; ++round) {
        LoadedModule module(path);
        ASSERT_TRUE(module.loaded()) << module.error();
        const Binding b{"plain name", module.bind("LookupCall")};
        ASSERT_NE(b.fn, nullptr);
        int inThread = -1;
        std::thread([&] {
            char buffer[300];
            inThread = b.fn("ctx", "QZ7KVM", buffer, sizeof buffer);
        }).join();
        EXPECT_EQ(inThread, LookupFound);
        const std::string record(orlixtest::expectedRecord().c_str());
        expectLookup(b, "ctx", "QZ7KVM", 300, LookupFound, &record);
    }
}

// Two copies of one module share a preferred address, so the second is moved: it still
// finds its table.
TEST(BuiltModule, AnswersFromWhereverItIsLoaded) {
    LoadedModule first(writeModule("placed", stations()));
    LoadedModule second(writeModule("moved", stations()));
    ASSERT_TRUE(first.loaded()) << first.error();
    ASSERT_TRUE(second.loaded()) << second.error();
    EXPECT_NE(first.base(), second.base());
    for (const LoadedModule* module : {&first, &second}) {
        const Binding b{"plain name", module->bind("LookupCall")};
        for (const Station& s : {stations()[0], stations()[1], stations().back()})
            expectLookup(b, "ctx", s.callsign.c_str(), 100000, LookupFound, &s.record);
    }
}

}  // namespace
}  // namespace imagetest
