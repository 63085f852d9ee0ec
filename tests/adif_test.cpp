// What callbook-lookup --adif puts into a log through the ADIF library: the station
// fields and their location form, the callsign asked for, the answer cache, and the
// strongest property of all, that taking the filled fields out of a filled log gives the
// log back byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "adif/fill.hpp"
#include "adif/reader.hpp"
#include "answer_cache.hpp"
#include "contact.hpp"
#include "hash_set.hpp"
#include "station.hpp"

namespace callbookhost {
namespace {

struct LocationCase {
    const char* degrees;
    bool latitude;
    const char* location;  // null: refused
};

const LocationCase kLocations[] = {
    {"51.275", true, "N051 16.500"},
    {"27.850", false, "E027 51.000"},
    {"-33.868", true, "S033 52.080"},
    {"-70.650", false, "W070 39.000"},
    {"+7", true, "N007 00.000"},
    {"0", false, "E000 00.000"},
    {"-0.000", true, "N000 00.000"},  // no southern zero
    {"90", true, "N090 00.000"},
    {"-180.000", false, "W180 00.000"},
    {"179.5", false, "E179 30.000"},
    {"10.999992", true, "N011 00.000"},  // 59.99952 minutes carry into the degrees
    {"10.999991", true, "N010 59.999"},
    {"0.0000084", true, "N000 00.001"},  // 0.000504 minutes round half up
    {"0.0000083", true, "N000 00.000"},
    {"0.000008333333", true, "N000 00.000"},  // twelve digits, read as one number
    {"0.000008333334", true, "N000 00.001"},
    {"0.0000083333339", true, "N000 00.001"},  // the thirteenth digit still counts
    {"0.0000083333330", true, "N000 00.000"},
    {"90.0000000000000", true, "N090 00.000"},          // past twelve digits, zeros stay in range
    {"12.34567890123456789012", false, "E012 20.741"},  // more digits than a double holds
    {"007.5", true, "N007 30.000"},
    {" 51.275\t", true, "N051 16.500"},
    {"90.001", true, nullptr},
    {"90.0000000000001", true, nullptr},
    {"180.00000000000000001", false, nullptr},
    {"-90.5", true, nullptr},
    {"180.0001", false, nullptr},
    {"1000", false, nullptr},
    {"", true, nullptr},
    {"-", true, nullptr},
    {".", true, nullptr},
    {"12.", true, nullptr},
    {".5", true, "N000 30.000"},
    {"1.2.3", true, nullptr},
    {"1e1", true, nullptr},
    {"north", true, nullptr},
    {"51,275", true, nullptr},
};

TEST(AdifLocation, DecimalDegreesBecomeHemisphereDegreesAndMinutes) {
    for (const LocationCase& c : kLocations) {
        std::string location = "unchanged";
        const bool converted = adifLocation(c.degrees, c.latitude, location);
        if (c.location == nullptr) {
            EXPECT_FALSE(converted) << "'" << c.degrees << "' gave " << location;
        } else {
            EXPECT_TRUE(converted) << c.degrees;
            EXPECT_EQ(location, c.location) << c.degrees;
        }
    }
}

std::string fieldsRecord(const std::vector<std::pair<int, std::string>>& fields) {
    std::string bytes;
    for (const auto& field : fields) {
        bytes += '\x01';
        bytes += static_cast<char>(field.first);
        bytes += field.second;
    }
    return bytes;
}

TEST(StationValues, NameFromEitherPartAndNothingFromEmptyFields) {
    struct Case {
        std::string given, family, name;
    } cases[] = {{"Ada", "Standin", "Ada Standin"},
                 {"Ada", "", "Ada"},
                 {"", "Standin", "Standin"},
                 {"", "", ""}};
    for (const Case& c : cases) {
        const std::string bytes = fieldsRecord(
            {{0x02, "DL1ABC"}, {0x03, c.given}, {0x04, c.family}, {0x09, ""}, {0x0F, "JO62QM"}});
        std::vector<StationValue> values;
        std::vector<StationProblem> problems;
        stationValues(readRecord(bytes.data(), bytes.size()), values, problems);
        std::vector<StationValue> expected;
        if (!c.name.empty()) expected.push_back({stationField("NAME"), c.name});
        expected.push_back({stationField("GRIDSQUARE"), "JO62QM"});
        ASSERT_EQ(values.size(), expected.size()) << c.name;
        for (std::size_t i = 0; i < values.size(); ++i) {
            EXPECT_EQ(values[i].field, expected[i].field);
            EXPECT_EQ(values[i].value, expected[i].value);
        }
        EXPECT_TRUE(problems.empty());
    }
}

TEST(StationValues, ALocationOutOfRangeLeavesOutBothHalvesWithAProblem) {
    const std::string bytes = fieldsRecord({{0x0D, "95.000"}, {0x0E, "-27.850"}, {0x0F, "JO62QM"}});
    std::vector<StationValue> values;
    std::vector<StationProblem> problems;
    stationValues(readRecord(bytes.data(), bytes.size()), values, problems);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].field, stationField("GRIDSQUARE"));
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].reason, "latitude '95.000' is not a decimal number from -90 to 90");
    EXPECT_EQ(problems[0].fields, "LAT and LON");
}

// A source that hands out `log` a megabyte a read.
adif::Source from(const std::string& log) {
    auto at = std::make_shared<std::size_t>(0);
    return [&log, at](char* into, std::size_t size, std::size_t& got) {
        got = std::min(size, log.size() - *at);
        std::copy_n(log.data() + *at, got, into);
        *at += got;
        return true;
    };
}

// The units of `log`, each as read.
std::vector<std::string> unitsOf(const std::string& log) {
    adif::Reader reader(from(log));
    adif::Unit unit;
    std::vector<std::string> units;
    while (reader.next(unit)) units.emplace_back(unit.bytes);
    EXPECT_EQ(reader.error(), "");
    return units;
}

TEST(ContactCall, TheOneCallTrimmedAndInUpperCase) {
    struct Case {
        const char* record;
        const char* call;  // null: none to ask
    } cases[] = {
        {"<CALL:8> dl1abc <EOR>", "DL1ABC"},
        {"<call:7>\tDl1Abc\r\n<EOR>", "DL1ABC"},
        {"<CALL:8>dl1abc/p<EOR>", "DL1ABC/P"},
        {"<BAND:3>20m<EOR>", nullptr},
        {"<CALL:3>A1A<CALL:3>B1B<EOR>", nullptr},
        {"<CALL:0><EOR>", nullptr},
        {"<CALL:2>  <EOR>", nullptr},
        {"<CALL:4>d\xfc\x31x<EOR>", "D\xfc\x31X"},
        // Callsigns about 8 and 16 bytes long, looked at a word of 8 at a time: a
        // lower-case letter or a blank at each end and on each side of byte 8.
        {"<CALL:7>AB1CDEF<EOR>", "AB1CDEF"},
        {"<CALL:7>aB1CDEF<EOR>", "AB1CDEF"},
        {"<CALL:7>AB1CDEz<EOR>", "AB1CDEZ"},
        {"<CALL:7> B1CDEF<EOR>", "B1CDEF"},
        {"<CALL:7>AB1CDE\t<EOR>", "AB1CDE"},
        {"<call:1>K<EOR>", "K"},
        {"<call:1>k<EOR>", "K"},
        {"<CALL:8>AB1CDEFG<EOR>", "AB1CDEFG"},
        {"<CALL:8>aB1CDEFG<EOR>", "AB1CDEFG"},
        {"<CALL:8>AB1CDEFz<EOR>", "AB1CDEFZ"},
        {"<CALL:8>\nB1CDEFG<EOR>", "B1CDEFG"},
        {"<CALL:8>AB1CDEF <EOR>", "AB1CDEF"},
        {"<CALL:9>AB1CDEFGH<EOR>", "AB1CDEFGH"},
        {"<CALL:9>aB1CDEFGH<EOR>", "AB1CDEFGH"},
        {"<CALL:9>AB1CDEFgH<EOR>", "AB1CDEFGH"},
        {"<CALL:9>AB1CDEFGz<EOR>", "AB1CDEFGZ"},
        {"<CALL:9> B1CDEFGH<EOR>", "B1CDEFGH"},
        {"<CALL:9>AB1CDEFG <EOR>", "AB1CDEFG"},
        {"<CALL:15>AB1CDEFGHIJKLMN<EOR>", "AB1CDEFGHIJKLMN"},
        {"<CALL:15>aB1CDEFGHIJKLMN<EOR>", "AB1CDEFGHIJKLMN"},
        {"<CALL:15>AB1CDEFgHIJKLMN<EOR>", "AB1CDEFGHIJKLMN"},
        {"<CALL:15>AB1CDEFGhIJKLMN<EOR>", "AB1CDEFGHIJKLMN"},
        {"<CALL:15>AB1CDEFGHIJKLMz<EOR>", "AB1CDEFGHIJKLMZ"},
        {"<CALL:15> B1CDEFGHIJKLMN<EOR>", "B1CDEFGHIJKLMN"},
        {"<CALL:15>AB1CDEFGHIJKLM <EOR>", "AB1CDEFGHIJKLM"},
        {"<CALL:16>AB1CDEFGHIJKLMNO<EOR>", "AB1CDEFGHIJKLMNO"},
        {"<CALL:16>aB1CDEFGHIJKLMNO<EOR>", "AB1CDEFGHIJKLMNO"},
        {"<CALL:16>AB1CDEFgHIJKLMNO<EOR>", "AB1CDEFGHIJKLMNO"},
        {"<CALL:16>AB1CDEFGhIJKLMNO<EOR>", "AB1CDEFGHIJKLMNO"},
        {"<CALL:16>AB1CDEFGHIJKLMNz<EOR>", "AB1CDEFGHIJKLMNZ"},
        {"<CALL:16>\rB1CDEFGHIJKLMNO<EOR>", "B1CDEFGHIJKLMNO"},
        {"<CALL:16>AB1CDEFGHIJKLMN <EOR>", "AB1CDEFGHIJKLMN"},
        {"<CALL:16>AB1CDEF HIJKLMNO<EOR>", "AB1CDEF HIJKLMNO"},
        {"<CALL:16>AB1CDEFG IJKLMNO<EOR>", "AB1CDEFG IJKLMNO"},
        {"<CALL:17>AB1CDEFGHIJKLMNOP<EOR>", "AB1CDEFGHIJKLMNOP"},
        {"<CALL:17>AB1CDEFGhIJKLMNOP<EOR>", "AB1CDEFGHIJKLMNOP"},
        {"<CALL:17>AB1CDEFGHIJKLMNOp<EOR>", "AB1CDEFGHIJKLMNOP"},
        {"<CALL:6:S>dl1abc<EOR>", "DL1ABC"},
        // The one CALL among other fields, taken four at a time: the first, in the
        // last group of four, after it, and among other names of 4 bytes.
        {"<BAND:3>20m<MODE:3>FT8<NAME:3>Bob<CALL:3>K1A<EOR>", "K1A"},
        {"<A:1>1<B:1>2<C:1>3<D:1>4<E:1>5<F:1>6<G:1>7<CALL:3>K1A<EOR>", "K1A"},
        {"<A:1>1<B:1>2<C:1>3<D:1>4<E:1>5<F:1>6<G:1>7<H:1>8<CALL:3>K1A<EOR>", "K1A"},
        {"<CALLS:3>K1A<CAL:3>K1B<EOR>", nullptr},
        {"<CALL:3>K1A<B:1>2<C:1>3<call:3>K1B<EOR>", nullptr},
        {"<CALL:3>K1A<B:1>2<C:1>3<D:1>4<E:1>5<F:1>6<G:1>7<CALL:3>K1A<EOR>", nullptr},
        {"<CALL:3>K1A<B:1>2<C:1>3<D:1>4<E:1>5<CALL:3>K1A<EOR>", nullptr},
        {"<CALL:3>K1A<B:1>2<C:1>3<D:1>4<E:1>5<F:1>6<G:1>7<H:1>8<CALL:3>K1A<EOR>", nullptr}};
    for (const auto& c : cases) {
        const std::string log = c.record;
        adif::Reader reader(from(log));
        adif::Unit unit;
        ASSERT_TRUE(reader.next(unit));
        std::string call;
        const bool asked = contactCall(unit, call);
        EXPECT_EQ(asked, c.call != nullptr) << c.record;
        if (c.call != nullptr) {
            EXPECT_EQ(call, c.call);
        }
        // The view gives the same, from the record itself where it is in upper case there.
        std::string upper;
        std::string_view view;
        EXPECT_EQ(contactCallView(unit, upper, view), asked) << c.record;
        if (c.call == nullptr) continue;
        EXPECT_EQ(view, c.call) << c.record;
        const bool inRecord = view.data() >= unit.bytes.data() &&
                              view.data() + view.size() <= unit.bytes.data() + unit.bytes.size();
        EXPECT_EQ(inRecord, unit.bytes.find(c.call) != std::string_view::npos) << c.record;
    }
    // A callsign that holds a NUL is none a callbook can be asked for, wherever it is.
    const std::string nuls[] = {std::string("<CALL:4>A\0B1<EOR>", 17),
                                std::string("<CALL:7>\0B1CDEF<EOR>", 20),
                                std::string("<CALL:8>AB1CDEF\0<EOR>", 21),
                                std::string("<CALL:9>AB1CDEF\0H<EOR>", 22),
                                std::string("<CALL:16>AB1CDEFG\0IJKLMNO<EOR>", 30),
                                std::string("<CALL:16>AB1CDEFGHIJKLMN\0<EOR>", 30),
                                std::string("<CALL:17>AB1CDEFG\0IJKLMNOP<EOR>", 31)};
    for (const std::string& nul : nuls) {
        adif::Reader reader(from(nul));
        adif::Unit unit;
        ASSERT_TRUE(reader.next(unit));
        std::string upper;
        std::string_view view;
        EXPECT_FALSE(contactCallView(unit, upper, view)) << nul.size();
    }
}

const std::vector<StationValue> kValues = {
    {stationField("NAME"), "Ada Standin"},
    {stationField("QTH"), "Testville"},
    {stationField("ADDRESS"), "Ada Standin, Main st. 1, Testville"},
    {stationField("GRIDSQUARE"), "JO62QM"},
    {stationField("LAT"), "N051 16.500"},
    {stationField("LON"), "W027 51.000"},
    {stationField("EMAIL"), "ada@standin.test"},
    {stationField("WEB"), "standin.test/ada/"}};

// Fills every record of `log` with kValues, as --adif does; the filled log. The values
// come once as plain text and once as the answer cache holds them, already written as
// fields; both must give the same bytes.
std::string fillAll(const std::string& log, bool overwrite) {
    adif::PackedValues plain;
    for (const StationValue& value : kValues)
        EXPECT_TRUE(plain.add(stationFieldSet(), static_cast<int>(value.field), value.value));
    AnswerCache cache(1u << 20);
    cache.insert("A1A", 0, kValues);
    AnswerCache::Answer cached;
    EXPECT_TRUE(cache.find("A1A", AnswerCache::hashOf("A1A"), cached));
    std::string filled[2];
    for (int fromCache = 0; fromCache < 2; ++fromCache) {
        const adif::FillValues views = fromCache != 0 ? cached.values : plain.values();
        const std::size_t count = fromCache != 0 ? cached.count : plain.count();
        adif::Reader reader(from(log));
        adif::Unit unit;
        while (reader.next(unit)) {
            if (unit.kind != adif::Unit::Kind::Record ||
                adif::fillRecord(unit, stationFieldSet(), views, count, overwrite,
                                 filled[fromCache]) == 0)
                filled[fromCache] += unit.bytes;
        }
        EXPECT_EQ(reader.error(), "");
    }
    EXPECT_EQ(filled[1], filled[0]) << "the cached values give other bytes than the plain";
    return filled[0];
}

bool isStationName(std::string_view name) {
    for (const StationValue& value : kValues)
        if (adif::sameName(name, adifName(value.field))) return true;
    return false;
}

bool sameLetters(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

bool blanks(std::string_view text) {
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// `filled` with each field the filling added taken out, with the blanks on one side of
// it (before it when `before`), and each field it filled put back as it was in `original`.
std::string unfill(const adif::Unit& filled, const adif::Unit& original, bool before) {
    std::string out;
    std::size_t at = 0;
    std::vector<const adif::Field*> emptied;  // the original's empty station fields, in order
    for (const adif::Field& field : original.fields)
        if (isStationName(original.name(field)) && field.dataLength == 0) emptied.push_back(&field);
    std::size_t nextEmptied = 0;
    const auto& fields = filled.fields;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const adif::Field& field = fields[i];
        const std::string_view name = filled.name(field);
        if (!isStationName(name)) continue;
        bool inOriginal = false;
        for (const adif::Field& old : original.fields)
            inOriginal = inOriginal || sameLetters(original.name(old), name);
        if (inOriginal) {
            if (nextEmptied < emptied.size()) {
                const adif::Field& old = *emptied[nextEmptied++];
                out.append(filled.bytes.substr(at, field.tag - at));
                out.append(original.bytes.substr(old.tag, old.end() - old.tag));
                at = field.end();
            }
            continue;
        }
        const std::size_t previousEnd = i == 0 ? 0 : fields[i - 1].end();
        const std::size_t nextStart =
            i + 1 < fields.size()
                ? fields[i + 1].tag
                : (filled.eor != std::string_view::npos ? filled.eor : filled.bytes.size());
        std::size_t from = field.tag, to = field.end();
        if (before && blanks(filled.bytes.substr(previousEnd, field.tag - previousEnd)))
            from = std::max(previousEnd, at);
        if (!before && blanks(filled.bytes.substr(field.end(), nextStart - field.end())))
            to = nextStart;
        out.append(filled.bytes.substr(at, from - at));
        at = to;
    }
    out.append(filled.bytes.substr(at));
    return out;
}

// Every log of the fixture folder, as the end-to-end tests fill them, and a few more.
std::vector<std::string> fixtureLogs() {
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::directory_iterator(ORLIX_ADIF_LOGS))
        if (entry.path().extension() == ".adi") paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end());
    EXPECT_FALSE(paths.empty()) << "no .adi log in " << ORLIX_ADIF_LOGS;
    std::vector<std::string> logs;
    for (const std::filesystem::path& path : paths) {
        std::ifstream file(path, std::ios::binary);
        std::ostringstream bytes;
        bytes << file.rdbuf();
        EXPECT_FALSE(bytes.str().empty()) << path;
        logs.push_back(bytes.str());
    }
    // Fields that stand right next to each other, one alone, and separators of every kind.
    logs.push_back("<CALL:3>A1A<BAND:3>20m<EOR><CALL:3>B1B<EOR>\n<CALL:3>C1C\t<BAND:3>20m\t<EOR>");
    logs.push_back("<CALL:3>A1A\n  <NAME:0>\n  <QTH:3>Own\n<EOR>\n\n<CALL:3>B1B   <EOR>   ");
    return logs;
}

TEST(FillRecord, TakingTheFilledFieldsOutGivesTheLogBackByteForByte) {
    for (const std::string& log : fixtureLogs()) {
        const std::string filled = fillAll(log, false);
        EXPECT_NE(filled, log);
        ASSERT_EQ(unitsOf(filled).size(), unitsOf(log).size()) << log;
        adif::Reader filledReader(from(filled)), originalReader(from(log));
        adif::Unit f, o;
        while (filledReader.next(f) && originalReader.next(o)) {
            const std::string original(o.bytes);
            if (f.kind != adif::Unit::Kind::Record) {
                EXPECT_EQ(std::string(f.bytes), original);
                continue;
            }
            const std::string before = unfill(f, o, true), after = unfill(f, o, false);
            EXPECT_TRUE(before == original || after == original)
                << "original: " << original << "\nfilled: " << f.bytes << "\nunfilled: " << before
                << "\n      or: " << after;
        }
    }
}

TEST(FillRecord, TheOperatorsValuesWinUnlessOverwritten) {
    const std::string log = "<CALL:3>A1A <NAME:4>Jo J <qth:0> <GridSquare:4:S>JO62 <EOR>";
    EXPECT_EQ(fillAll(log, false),
              "<CALL:3>A1A <NAME:4>Jo J <qth:9>Testville <GridSquare:4:S>JO62 "
              "<ADDRESS:34>Ada Standin, Main st. 1, Testville <LAT:11>N051 16.500 "
              "<LON:11>W027 51.000 <EMAIL:16>ada@standin.test <WEB:17>standin.test/ada/ <EOR>");
    EXPECT_EQ(fillAll(log, true),
              "<CALL:3>A1A <NAME:11>Ada Standin <qth:9>Testville <GridSquare:6:S>JO62QM "
              "<ADDRESS:34>Ada Standin, Main st. 1, Testville <LAT:11>N051 16.500 "
              "<LON:11>W027 51.000 <EMAIL:16>ada@standin.test <WEB:17>standin.test/ada/ <EOR>");
}

TEST(FillRecord, LatitudeAndLongitudeAreFilledAndReplacedTogether) {
    const std::string rest =
        "<NAME:11>Ada Standin <QTH:9>Testville <ADDRESS:34>Ada Standin, Main st. 1, Testville "
        "<GRIDSQUARE:6>JO62QM ";
    const std::string tail = "<EMAIL:16>ada@standin.test <WEB:17>standin.test/ada/ <EOR>";
    const std::string lat = "<LAT:11>N051 16.500 ", lon = "<LON:11>W027 51.000 ";
    struct Case {
        std::string held;  // the contact's location fields, after its CALL
        // Without and with --overwrite: those fields as written, and the fields added
        // after GRIDSQUARE.
        std::string filled, filledAdded, overwritten, overwrittenAdded;
    } cases[] = {
        // The contact holds one half: the other is not filled beside it.
        {"<LAT:11>N010 00.000 ", "<LAT:11>N010 00.000 ", "", lat, lon},
        {"<lon:11>E020 00.000 ", "<lon:11>E020 00.000 ", "", "<lon:11>W027 51.000 ", lat},
        {"<LAT:11>N010 00.000 <LON:0> ", "<LAT:11>N010 00.000 <LON:0> ", "", lat + lon, ""},
        // Empty halves hold nothing: both are filled.
        {"<LAT:0> <LON:0> ", lat + lon, "", lat + lon, ""},
        {"<LON:0> ", lon, lat, lon, lat},
        {"", "", lat + lon, "", lat + lon},
        // The contact's own pair stays unless overwritten.
        {"<LAT:11>N010 00.000 <LON:11>E020 00.000 ", "<LAT:11>N010 00.000 <LON:11>E020 00.000 ", "",
         lat + lon, ""},
    };
    for (const Case& c : cases) {
        const std::string log = "<CALL:3>A1A " + c.held + "<EOR>";
        EXPECT_EQ(fillAll(log, false), "<CALL:3>A1A " + c.filled + rest + c.filledAdded + tail)
            << c.held;
        EXPECT_EQ(fillAll(log, true),
                  "<CALL:3>A1A " + c.overwritten + rest + c.overwrittenAdded + tail)
            << c.held;
    }
}

TEST(FillRecord, EveryCopyOfARepeatedFieldIsRewritten) {
    // More rewritten fields than a record usually has, each with a type of its own.
    std::string log = "<CALL:3>A1A", filled = log;
    for (int i = 0; i < 40; ++i) {
        log += " <QTH:0:" + std::to_string(i) + ">";
        filled += " <QTH:9:" + std::to_string(i) + ">Testville";
    }
    log += " <EOR>";
    filled +=
        " <NAME:11>Ada Standin <ADDRESS:34>Ada Standin, Main st. 1, Testville "
        "<GRIDSQUARE:6>JO62QM <LAT:11>N051 16.500 <LON:11>W027 51.000 "
        "<EMAIL:16>ada@standin.test <WEB:17>standin.test/ada/ <EOR>";
    EXPECT_EQ(fillAll(log, false), filled);
}

std::vector<StationValue> valuesOf(std::size_t i) {
    if (i % 3 == 0) return {};  // not found
    std::vector<StationValue> values = {{stationField("NAME"), "Op " + std::to_string(i)},
                                        {stationField("WEB"), std::string(i % 300, 'w')}};
    if (i % 300 == 1) values.pop_back();  // an empty field gives none
    return values;
}

std::string callOf(std::size_t i) {
    return "K" + std::to_string(i);
}

// The cache's answer for callsign i is the one inserted for it, written as fields.
void expectAnswerOf(std::size_t i, const AnswerCache::Answer& answer) {
    const std::vector<StationValue> values = valuesOf(i);
    ASSERT_EQ(answer.result, i % 3 != 0 ? 0 : 1) << i;
    ASSERT_EQ(answer.count, values.size()) << i;
    for (std::size_t v = 0; v < values.size(); ++v) {
        const adif::FillValue& view = answer.values[v];
        ASSERT_EQ(view.slot, static_cast<int>(values[v].field)) << i;
        ASSERT_EQ(view.value, values[v].value) << i;
        std::string tagged;
        appendAdifField(tagged, adifName(values[v].field), values[v].value);
        ASSERT_EQ(view.tagged, tagged) << i;
        ASSERT_TRUE(view.blanksAround);
        ASSERT_EQ(view.tagged.data()[-1], ' ') << i;
        ASSERT_EQ(view.tagged.data()[view.tagged.size()], ' ') << i;
    }
}

// The set of callsigns warned about: each hash in once, 0 too, through many growths of
// its table, hashes that share their low or high bits among them; empty again once cleared.
TEST(HashSet, EachHashIsInOnceThroughGrowthAndClear) {
    std::vector<std::uint64_t> hashes = {0, ~std::uint64_t{0}};
    for (std::uint64_t i = 1; i <= 20000; ++i) {
        hashes.push_back(AnswerCache::hashOf("K" + std::to_string(i)));
        hashes.push_back(i << 44);  // the same low bits
        hashes.push_back(i);        // the same high bits
    }
    HashSet set;
    for (int round = 0; round < 2; ++round) {
        for (std::size_t i = 0; i < hashes.size(); ++i) {
            ASSERT_FALSE(set.contains(hashes[i])) << round << " " << i;
            ASSERT_TRUE(set.insert(hashes[i])) << round << " " << i;
            ASSERT_FALSE(set.insert(hashes[i])) << round << " " << i;
        }
        EXPECT_EQ(set.size(), hashes.size());
        for (std::size_t i = 0; i < hashes.size(); ++i)
            ASSERT_TRUE(set.contains(hashes[i])) << round << " " << i;
        EXPECT_FALSE(set.contains(20001)) << round;
        EXPECT_FALSE(set.contains(std::uint64_t{1} << 63)) << round;
        set.clear();
        EXPECT_EQ(set.size(), 0u);
        EXPECT_FALSE(set.contains(0));
        EXPECT_FALSE(set.contains(hashes[3]));
    }
}

TEST(AnswerCache, EachCallsignKeepsItsOwnAnswerUntilTheCacheIsFull) {
    // Small enough to be full long before 5,000 callsigns.
    AnswerCache cache(256u << 10);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < 5000; ++i) {
        const bool inserted = cache.insert(callOf(i), i % 3 != 0 ? 0 : 1, valuesOf(i));
        kept += inserted ? 1 : 0;
        AnswerCache::Answer answer;
        // What is not kept is asked again, never answered wrongly.
        ASSERT_EQ(cache.find(callOf(i), AnswerCache::hashOf(callOf(i)), answer), inserted) << i;
        if (inserted) expectAnswerOf(i, answer);
    }
    EXPECT_GT(kept, 500u);
    EXPECT_LT(kept, 5000u);
    for (std::size_t i = 0; i < 500; ++i) {
        AnswerCache::Answer answer;
        ASSERT_TRUE(cache.find(callOf(i), AnswerCache::hashOf(callOf(i)), answer)) << i;
        expectAnswerOf(i, answer);
    }
    AnswerCache::Answer answer;
    EXPECT_FALSE(cache.find("K5000", AnswerCache::hashOf("K5000"), answer));
    EXPECT_FALSE(cache.insert(std::string(70000, 'K'), 1, {}));
}

TEST(AnswerCache, AnEntryNotKeptStillGivesItsAnswer) {
    // Made in a thread's own room and kept by one copy; when it is not kept (a callsign too
    // long, a cache full), the thread answers from the entry itself, the same answer.
    AnswerCache cache(1u << 20);
    AnswerCache full(0);  // no room for any entry
    AnswerCache::Entry entry;
    for (const std::size_t i : {std::size_t{1}, std::size_t{3}, std::size_t{302}}) {
        const std::vector<StationValue> values = valuesOf(i);
        std::vector<StationView> views;
        for (const StationValue& value : values) views.push_back({value.field, value.value});
        // Callsigns of up to 65,535 bytes are kept; each of its own for each answer.
        auto longCall = [i](std::size_t size) {
            return std::string(size - callOf(i).size(), 'K') + callOf(i);
        };
        for (const std::string& call :
             {callOf(i), longCall(0xFFFF), longCall(0x10000), std::string(70000, 'K')}) {
            const bool keepable = call.size() <= 0xFFFF;
            entry.make(call, i % 3 != 0 ? 0 : 1, views.data(), views.size());
            AnswerCache::Answer answer;
            entry.answer(answer);
            expectAnswerOf(i, answer);
            EXPECT_EQ(cache.insert(entry, AnswerCache::hashOf(call)), keepable) << i;
            AnswerCache::Answer kept;
            ASSERT_EQ(cache.find(call, AnswerCache::hashOf(call), kept), keepable);
            if (keepable) expectAnswerOf(i, kept);
            EXPECT_FALSE(full.insert(entry, AnswerCache::hashOf(call))) << i;
            EXPECT_FALSE(full.find(call, AnswerCache::hashOf(call), kept)) << i;
            entry.answer(answer);
            expectAnswerOf(i, answer);
        }
    }
}

// The answers `a` and `b` are the same, each value viewed as a field with blanks around.
void expectSameAnswer(const AnswerCache::Answer& a, const AnswerCache::Answer& b,
                      const std::string& shown) {
    ASSERT_EQ(a.result, b.result) << shown;
    ASSERT_EQ(a.count, b.count) << shown;
    for (std::size_t v = 0; v < a.count; ++v) {
        EXPECT_EQ(a.values[v].slot, b.values[v].slot) << shown;
        EXPECT_EQ(a.values[v].value, b.values[v].value) << shown;
        EXPECT_EQ(a.values[v].tagged, b.values[v].tagged) << shown;
        EXPECT_TRUE(a.values[v].blanksAround && b.values[v].blanksAround) << shown;
        EXPECT_EQ(a.values[v].tagged.data()[-1], ' ') << shown;
        EXPECT_EQ(a.values[v].tagged.data()[a.values[v].tagged.size()], ' ') << shown;
    }
}

TEST(AnswerCache, AnEntryWrittenFromTheRecordIsTheOneMadeFromItsValues) {
    using namespace std::string_literals;
    const std::string records[] = {
        fieldsRecord({{0x02, "DL1ABC"},
                      {0x03, "Ada"},
                      {0x04, "Standin"},
                      {0x09, "Testville"},
                      {0x10, "Main st. 1\r\nTestville"},
                      {0x0F, "JO62QM"},
                      {0x0D, "51.275"},
                      {0x0E, "-27.85"},
                      {0x11, "ada@standin.test"},
                      {0x12, "standin.test/ada/"}}),
        fieldsRecord({{0x09, ""}, {0x0F, "JO62QM"}}),               // an empty value gives none
        fieldsRecord({{0x09, "Test\x1Bville"}, {0x0F, "JO62QM"}}),  // one left out, told why
        fieldsRecord({{0x0D, "91"}, {0x0E, "0"}, {0x03, "Ada"}}),
        fieldsRecord({{0x0D, "-90"}, {0x0E, "180"}}),  // a location at its limits
        fieldsRecord({{0x0D, "90.0000001"}, {0x0E, "-180"}}),
        fieldsRecord({{0x09, std::string(99999, 'c')}, {0x12, std::string(100000, 'w')}}),
        "\x01\x01x\x01\x09Testville"s,
        ""s,
    };
    for (const std::string& record : records) {
        StationViews views, reference;
        std::vector<StationProblem> problems = {{"left from before", ""}}, expectedProblems;
        AnswerCache::Entry straight, fromValues;
        straight.make("A1A", 0, record.data(), record.size(), views, problems);
        reference.make(record.data(), record.size(), expectedProblems);
        fromValues.make("A1A", 0, reference.begin(), reference.size());
        AnswerCache::Answer answer, expected, kept;
        straight.answer(answer);
        fromValues.answer(expected);
        const std::string shown = record.substr(0, 60);
        expectSameAnswer(answer, expected, shown);
        ASSERT_EQ(problems.size(), expectedProblems.size()) << shown;
        for (std::size_t i = 0; i < problems.size(); ++i)
            EXPECT_EQ(problems[i].reason + problems[i].fields,
                      expectedProblems[i].reason + expectedProblems[i].fields)
                << shown;
        AnswerCache cache(1u << 20);
        ASSERT_TRUE(cache.insert(straight, AnswerCache::hashOf("A1A"))) << shown;
        ASSERT_TRUE(cache.find("A1A", AnswerCache::hashOf("A1A"), kept)) << shown;
        expectSameAnswer(kept, expected, shown);
    }
}

TEST(AnswerCache, AFieldUpToTheLongestAnEntryHoldsIsKept) {
    // A tagged field "<WEB:LENGTH>DATA" of up to 2^21 - 1 bytes is kept; a longer one is
    // answered from the entry, and not kept. An empty value is kept as any other.
    AnswerCache cache(16u << 20);
    AnswerCache::Entry entry;
    const std::size_t longest = (std::size_t{1} << 21) - 1;
    for (const std::size_t tagged : {longest, longest + 1}) {
        const std::string web(tagged - std::string("<WEB:1234567>").size(), 'w');
        const std::vector<StationValue> values = {{stationField("NAME"), ""},
                                                  {stationField("WEB"), web}};
        const StationView views[] = {{values[0].field, values[0].value},
                                     {values[1].field, values[1].value}};
        const std::string call = "K" + std::to_string(tagged);
        entry.make(call, 0, views, 2);
        AnswerCache::Answer answer, kept;
        entry.answer(answer);
        ASSERT_EQ(answer.count, 2u);
        EXPECT_EQ(answer.values[0].tagged, "<NAME:0>");
        EXPECT_EQ(answer.values[0].value, "");
        EXPECT_EQ(answer.values[1].tagged.size(), tagged);
        EXPECT_EQ(answer.values[1].value, web);
        EXPECT_EQ(cache.insert(entry, AnswerCache::hashOf(call)), tagged == longest);
        ASSERT_EQ(cache.find(call, AnswerCache::hashOf(call), kept), tagged == longest);
        if (tagged == longest) expectSameAnswer(kept, answer, call);
    }
}

TEST(AnswerCache, CallsignsOfTheSameHashAreToldApartByEveryByte) {
    // Callsigns are compared a word at a time: one that differs from a kept one in any
    // byte, at any length, is not its answer even when their hashes are the same.
    const std::size_t sizes[] = {1, 2, 3, 4, 5, 7, 8, 9, 12, 15, 16, 17, 40};
    for (const std::size_t size : sizes) {
        const std::string kept(size, 'K');
        AnswerCache cache(1u << 20);
        ASSERT_TRUE(cache.insert(kept, 0, valuesOf(1)));
        const std::uint64_t hash = AnswerCache::hashOf(kept);
        AnswerCache::Answer answer;
        ASSERT_TRUE(cache.find(kept, hash, answer)) << size;
        expectAnswerOf(1, answer);
        for (std::size_t at = 0; at < size; ++at) {
            std::string other = kept;
            other[at] = 'X';
            EXPECT_FALSE(cache.find(other, hash, answer)) << size << " " << at;
        }
        EXPECT_FALSE(cache.find(kept + "K", hash, answer)) << size;
        EXPECT_FALSE(cache.find(kept.substr(1), hash, answer)) << size;
    }
}

TEST(AnswerCache, ThreadsKeepAnswersAtOnceEachInARoomOfItsOwn) {
    // Threads keep callsigns of their own at once until the cache is full: each answer
    // kept is found whole, none that was not kept is found, and they keep as many as one
    // thread alone, whether the table fills first (short entries) or the arena (long ones).
    constexpr std::size_t kAll = 12000;  // callsigns, shared out between the threads
    struct Case {
        std::size_t web;    // bytes of each WEB value
        std::size_t limit;  // of the cache; the smallest has the smallest table
        bool arenaFirst;
    };
    for (const Case& c :
         {Case{10, 1u << 20, false}, Case{10, 64u << 10, false}, Case{400, 1u << 20, true}}) {
        auto valuesFor = [&](std::size_t i) {
            return std::vector<StationValue>{{stationField("NAME"), "Op " + std::to_string(i)},
                                             {stationField("WEB"), std::string(c.web, 'w')}};
        };
        auto keep = [&](std::size_t threads) {
            AnswerCache cache(c.limit);
            const std::size_t each = kAll / threads;
            std::vector<std::vector<char>> kept(threads, std::vector<char>(each, 0));
            std::vector<std::thread> running;
            for (std::size_t t = 0; t < threads; ++t)
                running.emplace_back([&, t] {
                    AnswerCache::Room room;
                    AnswerCache::Entry entry;
                    for (std::size_t n = 0; n < each; ++n) {
                        const std::size_t i = n * threads + t;
                        const std::vector<StationValue> values = valuesFor(i);
                        const StationView views[] = {{values[0].field, values[0].value},
                                                     {values[1].field, values[1].value}};
                        entry.make(callOf(i), 0, views, 2);
                        kept[t][n] = cache.insert(entry, AnswerCache::hashOf(callOf(i)), room);
                    }
                });
            for (std::thread& thread : running) thread.join();
            std::size_t count = 0;
            for (std::size_t t = 0; t < threads; ++t)
                for (std::size_t n = 0; n < each; ++n) {
                    const std::size_t i = n * threads + t;
                    AnswerCache::Answer answer;
                    const bool found =
                        cache.find(callOf(i), AnswerCache::hashOf(callOf(i)), answer);
                    EXPECT_EQ(found, kept[t][n] != 0) << i;
                    if (!found) continue;
                    ++count;
                    EXPECT_EQ(answer.count, 2u) << i;
                    if (answer.count == 2) {
                        EXPECT_EQ(answer.values[0].value, valuesFor(i)[0].value) << i;
                        EXPECT_EQ(answer.values[1].value, valuesFor(i)[1].value) << i;
                    }
                }
            return count;
        };
        const std::size_t alone = keep(1), together = keep(4);
        EXPECT_LT(alone, kAll) << c.web << ": the cache is full before the end";
        if (c.arenaFirst) {
            // Only the ends of the rooms given up are lost, less than an entry each (the
            // callsigns kept differ, and with them the entries' sizes).
            EXPECT_LE(together, alone + alone / 32) << c.web;
            EXPECT_GE(together + alone / 32, alone) << c.web;
        } else {
            EXPECT_EQ(together, alone) << c.web;  // each slot counted once
        }
    }
}

TEST(AnswerCache, ThreadsFindAnswersAndPreparePagesWhileOneInserts) {
    // The arena's pages are asked for by the finding threads while the entries they cover
    // are written: that changes no entry, kept before or after.
    AnswerCache cache(8u << 20);
    std::atomic<std::size_t> inserted{0};
    std::atomic<bool> wrong{false};
    auto findAll = [&] {
        std::size_t seen = 0;
        while (seen < 20000) {
            cache.prepareAhead();
            seen = inserted.load();
            for (std::size_t i = 0; i < seen; i += 7) {
                AnswerCache::Answer answer;
                if (!cache.find(callOf(i), AnswerCache::hashOf(callOf(i)), answer) ||
                    answer.result != (i % 3 != 0 ? 0 : 1) ||
                    (answer.count > 0 && answer.values[0].value != "Op " + std::to_string(i)))
                    wrong = true;
            }
        }
    };
    std::thread first(findAll), second(findAll);
    for (std::size_t i = 0; i < 20000; ++i) {
        ASSERT_TRUE(cache.insert(callOf(i), i % 3 != 0 ? 0 : 1, valuesOf(i)));
        inserted = i + 1;
    }
    first.join();
    second.join();
    EXPECT_FALSE(wrong);
}

}  // namespace
}  // namespace callbookhost
