// The station fields' table and the values a record gives, callbook-lookup's output
// formats, and asking a module through the Asker.
#include "station.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "asker.hpp"
#include "format.hpp"

namespace callbookhost {
namespace {

// Checks how a record's bytes become station values such as NAME or LAT, how those values are
// written, and how a module is asked for a record with a growing buffer. The value tests pass
// their bytes through valuesOfBytes(), which parses them into fields and then compares the result
// with the two routes that work straight from the bytes, so each such test covers all three. The
// Asker tests put in-process functions in the module's place; these share globals that a test sets
// before it asks. Records built here get no NUL at the end.
std::string fieldsRecord(const std::vector<std::pair<int, std::string>>& fields) {
    std::string bytes;
    for (const auto& field : fields) {
        bytes += '\x01';
        bytes += static_cast<char>(field.first);
        bytes += field.second;
    }
    return bytes;
}

// What stationValues() made of a record: the values, and the problems that kept values out. The
// other two routes are held to it.
struct Given {
    std::vector<StationValue> values;
    std::vector<StationProblem> problems;
};

// The values and problems StationViews makes from `bytes` read straight, as --adif does,
// must be those of the record read into fields.
void expectViewsAgree(const std::string& bytes, const Given& given) {
    StationViews views;
    // Seeded with a stale entry: make() must replace what the vector held, or the count below is
    // one too high.
    std::vector<StationProblem> problems = {{"left from before", ""}};
    views.make(bytes.data(), bytes.size(), problems);
    // A failed ASSERT leaves this helper, not the test that called it, and keeps the loop below
    // from indexing past the shorter list.
    ASSERT_EQ(views.size(), given.values.size()) << bytes;
    for (std::size_t i = 0; i < views.size(); ++i) {
        EXPECT_EQ(views.begin()[i].field, given.values[i].field) << bytes;
        EXPECT_EQ(views.begin()[i].value, given.values[i].value) << bytes;
    }
    ASSERT_EQ(problems.size(), given.problems.size()) << bytes;
    for (std::size_t i = 0; i < problems.size(); ++i) {
        EXPECT_EQ(problems[i].reason, given.problems[i].reason) << bytes;
        EXPECT_EQ(problems[i].fields, given.problems[i].fields) << bytes;
    }
}

// The fields writeStationFields() writes straight from `bytes`, as --adif keeps them, must
// be the values of the record read into fields, each " <NAME:LENGTH>DATA" with a blank
// after the last; none at all for a record with a problem, which StationViews tells.
void expectWrittenAgree(const std::string& bytes, const Given& given) {
    const std::size_t at = 3;  // written after what the room holds already
    // The room starts with just the 3 bytes in use, so writeStationFields() has to enlarge it and
    // keep those bytes, which the ### check shows.
    std::vector<char> room(at, '#');
    StationSpan spans[kStationFieldCount];
    // More than the eight rows there are, so a count left unset shows up.
    std::size_t count = 99;
    // With NAME Ada alone, the room gets a blank at 3, <NAME:3> at 4 to 11, Ada at 12 to 14 and a
    // blank at 15. The span is then tag 4, data 12 and end 15, and the returned end is 16.
    const std::size_t end = writeStationFields(bytes.data(), bytes.size(), room, at, spans, count);
    // For a record with a problem the return value is the whole answer: neither the room nor the
    // spans are looked at.
    if (!given.problems.empty()) {
        EXPECT_EQ(end, std::string::npos) << bytes;
        return;
    }
    ASSERT_NE(end, std::string::npos) << bytes;
    ASSERT_LE(end, room.size()) << bytes;
    EXPECT_EQ(std::string(room.data(), at), "###") << bytes;
    std::string expected;
    for (const StationValue& value : given.values) {
        expected += ' ';
        appendAdifField(expected, adifName(value.field), value.value);
    }
    // When there are no values, expected is empty and a single blank is what must have been
    // written.
    EXPECT_EQ(std::string(room.data() + at, end - at), expected + " ") << bytes;
    ASSERT_EQ(count, given.values.size()) << bytes;
    for (std::size_t i = 0; i < count; ++i) {
        const StationSpan& span = spans[i];
        EXPECT_EQ(span.field, given.values[i].field) << bytes;
        // data may equal end, which admits an empty value. A span's end stays below the overall
        // end because the blank after the field belongs to what was written.
        ASSERT_TRUE(span.tag < span.data && span.data <= span.end && span.end < end) << bytes;
        EXPECT_EQ(room[span.tag - 1], ' ') << bytes;
        EXPECT_EQ(room[span.end], ' ') << bytes;
        EXPECT_EQ(std::string(room.data() + span.data, span.end - span.data), given.values[i].value)
            << bytes;
        std::string tagged;
        appendAdifField(tagged, adifName(span.field), given.values[i].value);
        EXPECT_EQ(std::string(room.data() + span.tag, span.end - span.tag), tagged) << bytes;
    }
}

// Parses the bytes into fields for the expected result, then holds both direct routes to it. A
// caller that drops the return value still gets these checks.
Given valuesOfBytes(const std::string& bytes) {
    Given given;
    stationValues(readRecord(bytes.data(), bytes.size()), given.values, given.problems);
    expectViewsAgree(bytes, given);
    expectWrittenAgree(bytes, given);
    return given;
}

Given valuesOf(const std::vector<std::pair<int, std::string>>& fields) {
    return valuesOfBytes(fieldsRecord(fields));
}

// Names are matched whole and without regard to case: LA and GRIDSQUAR are too short, LATT and QTH
// with a blank after it too long.
TEST(StationFields, EveryNameIsFoundInAnyCaseAndNoOtherIs) {
    for (int row = 0; row < kStationFieldCount; ++row) {
        std::string name = kStationFields[row].adifName;
        StationField found{};
        ASSERT_TRUE(stationFieldNamed(name, found)) << name;
        EXPECT_EQ(static_cast<int>(found), row);
        // Shifts each character by a fixed distance, which is right while every row's name is made
        // of the letters A to Z alone; a digit or an underscore in a new name would turn into some
        // other character.
        for (char& c : name) c = static_cast<char>(c - 'A' + 'a');
        ASSERT_TRUE(stationFieldNamed(name, found)) << name;
        EXPECT_EQ(static_cast<int>(found), row);
    }
    for (const char* other :
         {"", "CALL", "LA", "LATT", "NAMES", "QTH ", "GRIDSQUAR", "MY_NAME", "EOR",
          "AVERYLONGFIELDNAMEOFMORETHANSIXTYFOURCHARACTERSTHATNOSTATIONFIELDHASATALL"}) {
        // Starts from a real row, so that the check below can tell an untouched result from a
        // cleared one.
        StationField found = stationField("WEB");
        EXPECT_FALSE(stationFieldNamed(other, found)) << other;
        EXPECT_EQ(found, stationField("WEB")) << "changed by " << other;
    }
}

TEST(StationFields, TheListInProseNamesEveryRowInOrder) {
    EXPECT_EQ(stationFieldList(), "NAME, QTH, ADDRESS, GRIDSQUARE, LAT, LON, EMAIL and WEB");
}

// NAME joins codes 0x03 and 0x04 with a blank, and 0x02 gives no station value. A coordinate
// becomes a hemisphere letter, three digits of degrees, and minutes to three decimals: 51.275 is
// 51 degrees and 0.275 * 60 = 16.5 minutes, so N051 16.500; -27.850 takes W and 0.85 * 60 = 51
// minutes.
TEST(StationValues, EveryRowIsMadeFromItsCodes) {
    const Given given = valuesOf({{0x02, "DL1ABC"},
                                  {0x03, "Ada"},
                                  {0x04, "Standin"},
                                  {0x09, "Testville"},
                                  {0x10, "Main st. 1"},
                                  {0x0F, "JO62QM"},
                                  {0x0D, "51.275"},
                                  {0x0E, "-27.850"},
                                  {0x11, "ada@standin.test"},
                                  {0x12, "standin.test/"}});
    const std::vector<std::pair<const char*, const char*>> expected = {
        {"NAME", "Ada Standin"},       {"QTH", "Testville"},    {"ADDRESS", "Main st. 1"},
        {"GRIDSQUARE", "JO62QM"},      {"LAT", "N051 16.500"},  {"LON", "W027 51.000"},
        {"EMAIL", "ada@standin.test"}, {"WEB", "standin.test/"}};
    ASSERT_EQ(given.values.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_STREQ(adifName(given.values[i].field), expected[i].first);
        EXPECT_EQ(given.values[i].value, expected[i].second);
    }
    EXPECT_TRUE(given.problems.empty());
}

// One bad or absent coordinate withholds the good one too, and the pair makes a single problem
// whose reason covers one or both. An empty text counts as absent. The limits themselves pass,
// while 90.0005 does not.
TEST(StationValues, LatitudeAndLongitudeComeBothOrNeither) {
    struct Case {
        const char* latitude;  // null: the record has none
        const char* longitude;
        const char* reason;  // null: both given
    } cases[] = {
        {"51.275", "27.850", nullptr},
        {"95.5", "27.850", "latitude '95.5' is not a decimal number from -90 to 90"},
        {"51.275", "east", "longitude 'east' is not a decimal number from -180 to 180"},
        {"north", "200",
         "latitude 'north' is not a decimal number from -90 to 90 and longitude '200' is "
         "not a decimal number from -180 to 180"},
        {"51.275", nullptr, "the record has a latitude but no longitude"},
        {nullptr, "27.850", "the record has a longitude but no latitude"},
        {"51.275", "", "the record has a latitude but no longitude"},
        // At the limits, and just past them.
        {"-90", "180", nullptr},
        {"90.000", "-180.0", nullptr},
        {"90.0005", "-180", "latitude '90.0005' is not a decimal number from -90 to 90"},
        {"-90", "-180.0001", "longitude '-180.0001' is not a decimal number from -180 to 180"},
    };
    for (const Case& c : cases) {
        // The grid square goes into each record to show that a bad location takes no other value
        // with it: three values when the pair is good, one when it is not.
        std::vector<std::pair<int, std::string>> fields = {{0x0F, "JO62QM"}};
        if (c.latitude != nullptr) fields.push_back({0x0D, c.latitude});
        if (c.longitude != nullptr) fields.push_back({0x0E, c.longitude});
        const Given given = valuesOf(fields);
        const std::string shown =
            std::string(c.latitude ? c.latitude : "-") + " " + (c.longitude ? c.longitude : "-");
        if (c.reason == nullptr) {
            ASSERT_EQ(given.values.size(), 3u) << shown;
            EXPECT_EQ(given.values[1].field, kLatitudeField) << shown;
            EXPECT_EQ(given.values[2].field, kLongitudeField) << shown;
            EXPECT_TRUE(given.problems.empty()) << shown;
            continue;
        }
        ASSERT_EQ(given.values.size(), 1u) << shown;
        EXPECT_EQ(given.values[0].field, stationField("GRIDSQUARE")) << shown;
        ASSERT_EQ(given.problems.size(), 1u) << shown;
        EXPECT_EQ(given.problems[0].reason, c.reason) << shown;
        // The reason tells what is wrong; this names the fields left out because of it.
        EXPECT_EQ(given.problems[0].fields, "LAT and LON") << shown;
    }
    // No location at all is no problem.
    EXPECT_TRUE(valuesOf({{0x0F, "JO62QM"}}).problems.empty());
}

// A value with a refused byte is dropped whole and makes a problem. Of the codes tried here only
// 0x10 may hold CR and LF, and a tab is refused even there. Bytes from 0x80 up are no control
// characters and stay as they are.
TEST(StationValues, NoValueHoldsAControlCharacterButLineBreaksWhereTheTypeAllowsThem) {
    struct Case {
        int code;
        std::string text;
        bool kept;
    } cases[] = {
        {0x09, "Test\nville", false},
        {0x09, "Test\rville", false},
        {0x09, "Test\tville", false},
        {0x09, "Test\x7Fville", false},
        {0x09, "Test\x1B[2J", false},
        {0x09, "\x02", false},
        {0x09, "Test\xE9ville", true},
        {0x09, "Test\xFF", true},
        {0x09, "<EOR> is text", true},
        {0x10, "Main st. 1\r\nTestville", true},
        {0x10, "Main st. 1\nTestville", true},
        {0x10, "Main st.\t1", false},
        {0x03,
         "A\x1F"
         "da",
         false},
        {0x0F, "JO62\nQM", false},
        {0x11, "ada\x1B@standin.test", false},
        {0x12, "standin.test/\x7F", false},
        // Values read 8 bytes at a time: a control character as the last of the first 8,
        // the first of the next, the last of 16; bytes from 0x80 up and blanks around.
        {0x09, "Testvil\x1F", false},
        {0x09, "Testvill\x1B", false},
        {0x09, "Testville Lower\x7F", false},
        {0x09, "\x80\x9F\xA0\xC0\xFF\xE0\x81\xBF Testville", true},
        {0x09, "        Testville  ", true},
        {0x10, "Main st. 1\r\nTestville, Lower\r\n", true},
        // Values whose LENGTH has one, two and three digits, and more.
        {0x09, std::string(9, 'c'), true},
        {0x09, std::string(10, 'c'), true},
        {0x09, std::string(99, 'c'), true},
        {0x09, std::string(100, 'c'), true},
        {0x10, std::string(12345, 'a') + "\r\n", true},
        {0x10, std::string(12345, 'a') + "\t", false},
    };
    for (const Case& c : cases) {
        const Given given = valuesOf({{c.code, c.text}, {0x0F, "JO62QM"}});
        // The first field of a code counts, so when the case itself is code 0x0F, the good JO62QM
        // after it is ignored. A bad grid therefore leaves 0 values, where a bad city leaves 1,
        // the grid.
        const bool grid = c.code == 0x0F;
        const std::size_t expected = (c.kept ? 1u : 0u) + (grid ? 0u : 1u);
        EXPECT_EQ(given.values.size(), expected) << c.code << " '" << c.text << "'";
        EXPECT_EQ(given.problems.size(), c.kept ? 0u : 1u) << c.code << " '" << c.text << "'";
        if (c.kept && !grid) {
            // Index 0 is right because the kept cases are codes 0x09 and 0x10, whose rows come
            // before the grid square. A kept e-mail or web case would sit at 1.
            EXPECT_EQ(given.values[0].value, c.text);
        }
    }
    // Several values are one problem naming each, escaped.
    const Given given = valuesOf({{0x09, "a\nb"}, {0x11, "c\x1B"}, {0x12, "d\x7F"}});
    EXPECT_TRUE(given.values.empty());
    ASSERT_EQ(given.problems.size(), 1u);
    EXPECT_EQ(given.problems[0].reason,
              "QTH 'a\\x0Ab', EMAIL 'c\\x1B' and WEB 'd\\x7F' hold control characters");
    // Empty because the reason already names the fields.
    EXPECT_EQ(given.problems[0].fields, "");
}

TEST(StationValues, TheRecordIsReadAsTheHostReadsIt) {
    using namespace std::string_literals;
    // Values are listed in the order of the table's rows, not of the record: in the last case NAME
    // comes first although Ada ends the bytes, and the empty code 0x09 gives no QTH. In 01 01 09
    // Testville the code is 01 and the 09 belongs to its text, so no QTH results there either.
    struct Case {
        std::string bytes;
        std::vector<std::pair<const char*, std::string>> values;
    } cases[] = {
        {"\x01\x09Testville\x01\x0FJO62QM\0\x01\x12web/"s,  // nothing after the NUL
         {{"QTH", "Testville"}, {"GRIDSQUARE", "JO62QM"}}},
        {"before\x01\x09Testville"s, {{"QTH", "Testville"}}},  // bytes before the first separator
        {"\x01\x09one\x01\x09two"s, {{"QTH", "one"}}},         // the first of a code counts
        {"\x01\x09\x01\x09two"s, {}},                          // even when it is empty
        {"\x01\x01\x09Testville\x01\x0F"s, {}},                // 0x01 is a code as any other
        {"\x01\x09Testville\x01"s, {{"QTH", "Testville"}}},    // a separator at the end
        {"\x01\x09Testville\x01\0\x01\x0FJO62QM"s, {{"QTH", "Testville"}}},
        {"\x01"s, {}},
        {""s, {}},
        {"\0\x01\x09Testville"s, {}},
        // A NUL ends the record whatever follows it.
        {"\x01\x09Testville\0\x12web/\x01\x11"
         "e@x"s,
         {{"QTH", "Testville"}}},
        // A control character in a field that gives no station value.
        {"\x01\x05a\tb\x01\x09Testville"s, {{"QTH", "Testville"}}},
        {"\x01\x09Testville\x01\x01x\x01\x0FJO62QM"s,
         {{"QTH", "Testville"}, {"GRIDSQUARE", "JO62QM"}}},
        {"\x01\x0D-90\x01\x0E"
         "180\x01\x09\x01\x03"
         "Ada"s,
         {{"NAME", "Ada"}, {"LAT", "S090 00.000"}, {"LON", "E180 00.000"}}},
    };
    for (const Case& c : cases) {
        const Given given = valuesOfBytes(c.bytes);
        ASSERT_EQ(given.values.size(), c.values.size()) << c.bytes;
        for (std::size_t i = 0; i < c.values.size(); ++i) {
            EXPECT_STREQ(adifName(given.values[i].field), c.values[i].first) << c.bytes;
            EXPECT_EQ(given.values[i].value, c.values[i].second) << c.bytes;
        }
    }
    // Read 8 or 16 bytes at a time: a separator, a NUL and the record's end at each place,
    // after bytes that are neither but near them (0x02, and ones with the top bit set).
    for (std::size_t before = 0; before < 40; ++before) {
        // The grid's length cycles from 6 to 14 bytes, so the field after it does not simply keep
        // in step with the city's length.
        const std::string city(before, 'c'), grid = "JO62QM" + std::string(before % 9, 'x');
        std::string near;
        // Fills a field of code 0x05, which gives no station value, so the 0x02 bytes in it must
        // not be reported as control characters.
        for (std::size_t i = 0; i < before; ++i) near += "p\x02\x80\x81\xFF"[i % 5];
        // With before at 3 the separators stand at offsets 0, 5, 10 and 21. Each turn of the outer
        // loop moves the later ones, so they fall at different places within a block of 8 or 16.
        const std::string record =
            "\x01\x05" + near + "\x01\x09" + city + "\x01\x0F" + grid + "\x01\x11" + city + "@e";
        // Cuts the record after each of its bytes, so it may end inside a value or between a
        // separator and its code; at end = 1 only the first separator is left. What
        // valuesOfBytes() returns is dropped, because the comparisons inside it are the test.
        for (std::size_t end = 0; end <= record.size() + 1; ++end) {
            const std::string cut =
                end <= record.size() ? record.substr(0, end) : record + "\0" + "\x01\x12late";
            valuesOfBytes(cut);
            valuesOfBytes(cut + "\0\x01\x12late");
        }
    }
}

TEST(StationValues, ProblemsAreOneSentence) {
    // A problem that names fields puts them before the closing phrase; one that names none gets
    // the phrase alone. An empty list gives an empty string, without the phrase.
    EXPECT_EQ(describeProblems({{"latitude 'x' is bad", "LAT and LON"}, {"QTH 'a' is bad", ""}},
                               "not filled"),
              "latitude 'x' is bad; LAT and LON not filled; QTH 'a' is bad; not filled");
    EXPECT_EQ(describeProblems({}, "not filled"), "");
}

TEST(OutputFormats, EachRowIsFoundByItsNameAndNamedInTheHelp) {
    // Taken by reference because the check compares addresses, and a copy of the row would have
    // another one.
    for (const OutputFormat& format : kOutputFormats) {
        EXPECT_EQ(outputFormat(format.name), &format);
        EXPECT_NE(outputFormatsHelp().find(std::string(format.name) + " (" + format.help + ")"),
                  std::string::npos)
            << format.name;
        EXPECT_NE(format.record, nullptr) << format.name;
    }
    EXPECT_EQ(outputFormat("xml"), nullptr);
    // Unlike station field names, format names must match in case; a miss gives null.
    EXPECT_EQ(outputFormat("TABLE"), nullptr);
    EXPECT_EQ(outputFormatNames(), "table, json, raw or adif");
    EXPECT_STREQ(kOutputFormats[0].name, "table");  // the default
}

TEST(OutputFormats, RawWritesTheBytesAndAdifTheStationValues) {
    // 9 bytes: the 8 of the field and the NUL, which raw must write as well.
    const std::string bytes = std::string("\x01\x02ZX1STA", 8) + '\0';
    FoundRecord found;
    found.call = "ZX1STA";
    found.bytes = bytes;
    std::string out;
    // found.values is not set yet: raw works from the bytes alone.
    outputFormat("raw")->record(out, found);
    EXPECT_EQ(out, bytes);

    const std::vector<StationValue> values = {{stationField("NAME"), "Ada"},
                                              {stationField("WEB"), "w/"}};
    found.values = &values;
    out.clear();
    outputFormat("adif")->record(out, found);
    EXPECT_EQ(out, "<CALL:6>ZX1STA <NAME:3>Ada <WEB:2>w/ <EOR>\n");
    out.clear();
    outputFormat("adif")->begin(out);
    // callbook-lookup has 15 characters, hence the length. The last 7 bytes must be the
    // end-of-header tag on a line of its own.
    EXPECT_NE(out.find("<PROGRAMID:15>callbook-lookup"), std::string::npos);
    EXPECT_EQ(out.substr(out.size() - 7), "\n<EOH>\n");
}

// Stand-in modules for the Asker: each answers from these, and notes the sizes it was
// offered.
std::vector<int> offered;
std::size_t recordSize = 0;  // the record's bytes with its NUL
// Written by needsRoom() when it is asked for N0CALL.
bool previousAnswerVisible = false;

// recordSize must be at least 3 before a call that is to find a record: at 0, recordSize - 1 would
// wrap to a huge length for memset.
int ORLIXCALLBOOK_CDECL needsRoom(const char*, const char* call, char* buffer, int size) {
    offered.push_back(size);
    if (std::strcmp(call, "N0CALL") == 0) {
        // Anything left of an earlier answer would show here.
        previousAnswerVisible = buffer[0] != '\0';
        return LookupNotFound;
    }
    // A buffer of exactly the record's size is refused too: a record of 1000 bytes needs 1001 or
    // more, so 512 fails and 1024 passes.
    if (static_cast<std::size_t>(size) <= recordSize) return LookupBufferTooSmall;
    std::memset(buffer, 'x', recordSize - 1);
    // These two bytes make the record one field of code 0x02, with the x's as its text.
    std::memcpy(buffer, "\x01\x02", 2);
    buffer[recordSize - 1] = '\0';
    return LookupFound;
}

// Leaves the buffer alone and gives a number outside the lookup results. The test on warnings uses
// it merely to construct an Asker.
int ORLIXCALLBOOK_CDECL answersSeven(const char*, const char*, char*, int) {
    return 7;
}

struct Said {
    std::vector<std::string> lines;
    Asker::Say say() {
        // Captures this, so the Said must outlive the Asker and stay where it is; the tests
        // declare it first, which destroys it last.
        return [this](const std::string& line) { lines.push_back(line); };
    }
};

const Asker::Where kWhere = [] { return std::string("HERE"); };

TEST(Asker, TooSmallIsAskedAgainWithTwiceTheBufferUpToAMebibyteAndSaidOnce) {
    offered.clear();
    recordSize = 1000;  // fits in 1024
    Said said;
    // The settings are the context, the first buffer size, whether that size is fixed, and whether
    // to keep quiet about growing.
    Asker asker(needsRoom, {"ctx", 256, false, false}, said.say());
    ASSERT_TRUE(asker.allocate());
    EXPECT_EQ(asker.ask("ZX1STA", kWhere), LookupFound);
    EXPECT_EQ(offered, (std::vector<int>{256, 512, 1024}));
    // The count includes the NUL.
    EXPECT_EQ(asker.bytes().size(), 1000u);
    EXPECT_EQ(asker.record().fields.size(), 1u);
    ASSERT_EQ(said.lines.size(), 1u);
    EXPECT_EQ(said.lines[0],
              "HERE: the buffer of 256 bytes is too small for the record; asking again with "
              "larger ones, up to 1048576 bytes");

    // The buffer stays grown; growing again is not said again; it stops at 1 MiB.
    offered.clear();
    // 5 MiB is beyond the limit, so the Asker must give up and hand back the module's own answer.
    recordSize = 5u << 20;
    EXPECT_EQ(asker.ask("ZX1STA", kWhere), LookupBufferTooSmall);
    EXPECT_EQ(offered.front(), 1024);
    EXPECT_EQ(offered.back(), 1 << 20);
    // 1024 is 2 to the 10th and 1 MiB is 2 to the 20th, so doubling from one to the other makes 11
    // offers, both ends included.
    EXPECT_EQ(offered.size(), 11u);
    EXPECT_EQ(said.lines.size(), 1u);
}

TEST(Asker, AGivenSizeIsOfferedExactly) {
    offered.clear();
    recordSize = 1000;
    Said said;
    // With the size fixed, the too-small answer goes back to the caller after a single call.
    Asker asker(needsRoom, {"ctx", 256, true, false}, said.say());
    ASSERT_TRUE(asker.allocate());
    EXPECT_EQ(asker.ask("ZX1STA", kWhere), LookupBufferTooSmall);
    EXPECT_EQ(offered, (std::vector<int>{256}));
    EXPECT_TRUE(said.lines.empty());
}

TEST(Asker, QuietGrowsWithoutSayingSo) {
    offered.clear();
    // 300 bytes do not fit in 256 but do in 512, so one doubling is needed.
    recordSize = 300;
    Said said;
    Asker asker(needsRoom, {"ctx", 256, false, true}, said.say());
    ASSERT_TRUE(asker.allocate());
    EXPECT_EQ(asker.ask("ZX1STA", kWhere), LookupFound);
    EXPECT_EQ(offered, (std::vector<int>{256, 512}));
    EXPECT_TRUE(said.lines.empty());
}

TEST(Asker, TheRecordFoundIsClearedBeforeTheNextLookup) {
    recordSize = 100;
    Said said;
    Asker asker(needsRoom, {"ctx", 256, true, false}, said.say());
    ASSERT_TRUE(asker.allocate());
    ASSERT_EQ(asker.ask("ZX1STA", kWhere), LookupFound);
    // Set to true first, so that the last check passes only if needsRoom() ran for N0CALL and
    // found a NUL at the start of the buffer. Without clearing, it would see the 0x01 of the
    // record before.
    previousAnswerVisible = true;
    EXPECT_EQ(asker.ask("N0CALL", kWhere), LookupNotFound);
    EXPECT_FALSE(previousAnswerVisible);
}

TEST(Asker, AnAnswerOutsideTheResultsIsAnError) {
    Said said;
    Asker asker(answersSeven, {"ctx", 256, false, true}, said.say());
    ASSERT_TRUE(asker.allocate());
    // 70 takes the place of the module's 7, so the stray number does not reach the caller as if it
    // were a result.
    EXPECT_EQ(asker.ask("ZX1STA", kWhere), 70);
    ASSERT_EQ(said.lines.size(), 1u);  // said even when quiet
    EXPECT_EQ(said.lines[0], "HERE: the module answered 7, not a lookup result");
}

TEST(Asker, WarningsAreCountedAndSaidOnceACallsign) {
    Said said;
    Asker asker(answersSeven, {"ctx", 256, false, false}, said.say());
    // warn() is used here with no allocate() or lookup before it. The second warning for A1AA is
    // counted but not said; a new callsign is heard again.
    asker.warn("A1AA", kWhere, "one");
    asker.warn("A1AA", kWhere, "two");
    asker.warn("B1BB", kWhere, "three");
    EXPECT_EQ(said.lines, (std::vector<std::string>{"HERE: one", "HERE: three"}));
    EXPECT_EQ(asker.warnings(), 3u);

    Said quiet;
    Asker quietAsker(answersSeven, {"ctx", 256, false, true}, quiet.say());
    // Quiet mutes a warning but still counts it, whereas an answer outside the results is said
    // even then.
    quietAsker.warn("A1AA", kWhere, "one");
    EXPECT_TRUE(quiet.lines.empty());
    EXPECT_EQ(quietAsker.warnings(), 1u);
}

TEST(Asker, ResultsHaveTheirWords) {
    EXPECT_STREQ(Asker::reason(LookupNotFound), "not found in the callbook");
    EXPECT_STREQ(Asker::reason(LookupNoContext), "the context is empty");
    EXPECT_STREQ(Asker::reason(LookupBufferTooSmall), "the buffer is too small for the record");
    // Null for a success, and for a number that is no lookup result, so a caller must test for it
    // before using the reason as text.
    EXPECT_EQ(Asker::reason(LookupFound), nullptr);
    EXPECT_EQ(Asker::reason(4), nullptr);
}

}  // namespace
}  // namespace callbookhost
