#include "fixture.hpp"

#include <cstdio>

#include "support/expected_record.h"

namespace imagetest {
namespace {

std::string field(unsigned char code, const std::string& text) {
    return std::string("\x01") + static_cast<char>(code) + text;
}

std::vector<Station> makeStations() {
    std::vector<Station> list = {
        {"QZ7KVM", ORLIXTEST_EXPECTED_RECORD},
        // prefixes of one another, each with its own record
        {"DL1AB", field(2, "DL1AB") + field(3, "Ada")},
        {"DL1ABC", field(2, "DL1ABC") + field(3, "Bo")},
        {"D", field(2, "D")},
        // a record whose callsign field is another text: the key is stored apart
        {"K1KEY", field(2, "OTHER") + field(3, "x")},
        // a key held in its record, ended by the next field
        {"AB", field(2, "AB") + field(3, "X") + field(4, "Y")},
        // a key holding a field separator, which no record could hold as its key
        {std::string("A\x01"
                     "B",
                     3),
         "r"},
        // an empty record and a record that is the callsign field alone
        {"EMPTY", ""},
        {"ONLYCALL", field(2, "ONLYCALL")},
        // 8-bit bytes in the key and the record
        {"\xC4K8", field(2, "\xC4K8") + field(3, "\xE9\xFF")},
    };
    // records of many lengths, of every byte but NUL, stored apart from their keys
    for (const unsigned length :
         {1u,  2u,  3u,  4u,  5u,   7u,   8u,   9u,   15u,  16u,  17u,  31u,   32u,
          33u, 63u, 64u, 65u, 100u, 128u, 129u, 255u, 256u, 257u, 300u, 1000u, 70000u}) {
        std::string record;
        for (unsigned i = 0; i < length; ++i)
            record.push_back(static_cast<char>(1 + (i * 7 + length) % 255));
        list.push_back({"LEN" + std::to_string(length), record});
    }
    // enough stations that many buckets hold two or more
    for (unsigned i = 0; i < 3000; ++i) {
        char call[16];
        std::snprintf(call, sizeof call, "G%uABC", i);
        list.push_back({call, fullRecord(call, i)});
    }
    return list;
}

}  // namespace

std::string fullRecord(const std::string& callsign, unsigned seed) {
    const std::string n = std::to_string(seed);
    std::string record =
        field(0x02, callsign) + field(0x03, "Given" + n) + field(0x04, "Family" + n) +
        field(0x05, "R.") + field(0x06, "") + field(0x07, "19650927") + field(0x08, "Street " + n) +
        field(0x09, "City" + n) + field(0x0A, "61540") + field(0x0B, "") + field(0x0C, "") +
        field(0x0D, "51.275") + field(0x0E, "27.850") + field(0x0F, "KO31WG") + field(0x10, "") +
        field(0x11, "") + field(0x12, "") + field(0x13, "") + field(0x14, "") + field(0xFF, "");
    return record;
}

const std::vector<Station>& stations() {
    static const std::vector<Station> list = makeStations();
    return list;
}

const std::vector<std::string>& absentCallsigns() {
    static const std::vector<std::string> list = {
        "DL1A",
        "DL1ABCD",
        "dl1ab",
        "DL1AB ",
        "",
        "OTHER",
        "K1KE",
        "K1KEYS",
        std::string("AB\x01\x03X", 5),
        std::string("AB\x01", 3),
        "A",
        std::string("A\x01", 2),
        "EMPT",
        "EMPTYY",
        "ONLYCAL",
        "\xC4K",
        "\xC4K88",
        "LEN0",
        "LEN6",
        "LEN70001",
        "G3000ABC",
        "G0AB",
        "G0ABCD",
        "G12ABC\xFF",
    };
    return list;
}

std::vector<callbookbuild::ModuleEntry> entriesOf(const std::vector<Station>& list) {
    std::vector<callbookbuild::ModuleEntry> entries;
    entries.reserve(list.size());
    for (const Station& s : list) entries.push_back({s.callsign, s.record});
    return entries;
}

}  // namespace imagetest
