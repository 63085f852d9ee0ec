// The ADIF library: a log read unit by unit on one thread (Reader) and split over threads
// (ParallelReader) must give the same units, kinds, lines, errors and output bytes for
// every read size, every thread count and every place a log is split, whatever its data
// holds; and a record written back with fields put in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "adif/fill.hpp"
#include "adif/large_unit.hpp"
#include "adif/parallel.hpp"
#include "adif/reader.hpp"
#include "line_breaks.hpp"

namespace adif {
namespace {

using Kind = Unit::Kind;

// A source that hands out `log` at most `step` bytes a read; `served` counts the bytes.
Source from(const std::string& log, std::size_t step = std::size_t{1} << 20,
            std::shared_ptr<std::size_t> served = nullptr) {
    auto at = served ? served : std::make_shared<std::size_t>(0);
    return [&log, step, at](char* into, std::size_t size, std::size_t& got) {
        got = std::min({size, step, log.size() - *at});
        std::copy_n(log.data() + *at, got, into);
        *at += got;
        return true;
    };
}

// What a log reads as: each unit with its kind, line, field names and where <EOR> is.
struct ReadLog {
    std::vector<Kind> kinds;
    std::vector<std::string> units;
    std::vector<std::vector<std::string>> names;
    std::vector<long> lines;
    std::vector<std::size_t> eors;
    std::string error;
    long errorLine = 0;

    void keep(const Unit& unit) {
        kinds.push_back(unit.kind);
        units.emplace_back(unit.bytes);
        names.emplace_back();
        for (const Field& field : unit.fields) names.back().emplace_back(unit.name(field));
        lines.push_back(unit.line);
        eors.push_back(unit.eor);
    }
    // A unit too large to hold, as read: its bytes from where they are kept, and its
    // <EOR> where it is in them.
    void keep(LargeUnit& large) {
        const Unit& unit = large.unit();
        keep(unit);
        units.back().clear();
        EXPECT_TRUE(large.write([this](std::string_view bytes) {
            units.back() += bytes;
            return true;
        }));
        EXPECT_EQ(units.back().size(), large.size());
        lines.back() = large.line();
        if (unit.eor != std::string_view::npos)
            eors.back() = static_cast<std::size_t>(large.offsetAt(unit.eor));
    }
};

// How a log is read: one thread (threads 1 and part 0 reads with Reader itself, in blocks
// of `block` bytes), or split in parts of `part` bytes, `perThread` of them a thread, over
// `threads`, on threads or in turn on the caller's thread; units larger than `limit` bytes
// are kept in a temporary file (0: refused past kMaxUnit).
struct Way {
    unsigned threads;
    std::size_t part;
    std::size_t step;
    std::size_t limit = kHeldUnit;
    bool inTurn = false;
    std::size_t block = kReadBlock;
    unsigned perThread = 1;
};

std::ostream& operator<<(std::ostream& out, const Way& way) {
    return out << way.threads << " threads" << (way.inTurn ? " in turn" : "") << ", parts of "
               << way.part << " (" << way.perThread << " a thread), reads of " << way.step
               << ", units held up to " << way.limit << ", blocks of " << way.block;
}

// Keeps every unit, and writes each as "[ordinal]bytes" so that the output shows any unit
// out of place, twice or missing.
class Keeper : public UnitHandler {
  public:
    bool unit(unsigned, std::uint64_t ordinal, const Unit& unit, std::string& out) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            const auto at = static_cast<std::size_t>(ordinal);
            if (read.size() <= at) read.resize(at + 1);
            read[at].keep(unit);
        }
        if (stopAt >= 0 && ordinal >= static_cast<std::uint64_t>(stopAt)) return false;
        out += "[" + std::to_string(ordinal) + "]";
        out += unit.bytes;
        return true;
    }
    bool large(std::uint64_t ordinal, LargeUnit& unit) override {
        ReadLog one;
        one.keep(unit);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            const auto at = static_cast<std::size_t>(ordinal);
            if (read.size() <= at) read.resize(at + 1);
            read[at] = one;
        }
        if (stopAt >= 0 && ordinal >= static_cast<std::uint64_t>(stopAt)) return false;
        return write("[" + std::to_string(ordinal) + "]") && write(one.units.back());
    }
    bool write(std::string_view bytes) override {
        written += bytes;
        return true;
    }

    std::vector<ReadLog> read;  // one a unit, by ordinal
    std::string written;
    long stopAt = -1;

  private:
    std::mutex mutex_;
};

ReadLog readAlone(const std::string& log, std::size_t step, std::size_t limit = 0,
                  std::size_t block = kReadBlock) {
    Reader reader(from(log, step), limit, block);
    ReadLog read;
    Unit unit;
    while (reader.next(unit)) {
        if (reader.large() != nullptr)
            read.keep(*reader.large());
        else
            read.keep(unit);
    }
    read.error = reader.error();
    read.errorLine = reader.errorLine();
    return read;
}

ReadLog readSplit(const std::string& log, const Way& way, std::string* written = nullptr) {
    ParallelReader reader(from(log, way.step),
                          {way.threads, way.part, way.limit, way.inTurn, way.block, way.perThread});
    Keeper keeper;
    const bool whole = reader.run(keeper);
    ReadLog read;
    for (const ReadLog& one : keeper.read) {
        EXPECT_EQ(one.units.size(), 1u) << way << ": a unit handled twice or never";
        for (std::size_t i = 0; i < one.units.size(); ++i) {
            read.kinds.push_back(one.kinds[i]);
            read.units.push_back(one.units[i]);
            read.names.push_back(one.names[i]);
            read.lines.push_back(one.lines[i]);
            read.eors.push_back(one.eors[i]);
        }
    }
    read.error = reader.error();
    read.errorLine = reader.errorLine();
    EXPECT_EQ(whole, read.error.empty()) << way;
    if (written != nullptr) *written = keeper.written;
    return read;
}

// The output a Keeper writes for `read`.
std::string writtenFor(const ReadLog& read) {
    std::string out;
    for (std::size_t i = 0; i < read.units.size(); ++i)
        out += "[" + std::to_string(i) + "]" + read.units[i];
    return out;
}

// The first unit where `read` differs from `expected`, -1 for none: a failure shows one
// unit, not the log.
long firstDifference(const ReadLog& read, const ReadLog& expected) {
    for (std::size_t i = 0; i < std::max(read.units.size(), expected.units.size()); ++i)
        if (i >= read.units.size() || i >= expected.units.size() ||
            read.units[i] != expected.units[i] || read.kinds[i] != expected.kinds[i] ||
            read.lines[i] != expected.lines[i] || read.names[i] != expected.names[i] ||
            read.eors[i] != expected.eors[i])
            return static_cast<long>(i);
    return -1;
}

// Reads `log` every way given and checks each against the one-thread reading with reads
// of a megabyte; returns that reading.
ReadLog expectSameEveryWay(const std::string& log, const std::vector<Way>& ways,
                           const std::string& what) {
    const ReadLog alone = readAlone(log, std::size_t{1} << 20);
    for (const Way& way : ways) {
        std::string written;
        const ReadLog read = way.threads == 1 && way.part == 0
                                 ? readAlone(log, way.step, way.limit, way.block)
                                 : readSplit(log, way, &written);
        EXPECT_EQ(firstDifference(read, alone), -1) << what << ", " << way;
        EXPECT_EQ(read.error, alone.error) << what << ", " << way;
        EXPECT_EQ(read.errorLine, alone.errorLine) << what << ", " << way;
        if (way.part != 0) {
            EXPECT_EQ(written, writtenFor(alone)) << what << ", " << way;
        }
    }
    return alone;
}

// Every way of reading a small log: alone with reads of every size, in blocks of a
// megabyte and of a few bytes; split over 2, 3 and 4 threads at every byte (parts of 1
// byte and up, the first part ending there), on threads and in turn, and over 2 threads
// taking 3 parts each; and with units of more than 1 and 9 bytes kept in a temporary
// file, alone and split.
std::vector<Way> everyWay(std::size_t size) {
    std::vector<Way> ways = {{1, 0, 1},
                             {1, 0, 3},
                             {1, 0, 1 << 20},
                             {1, 0, 1, kHeldUnit, false, 1},
                             {1, 0, 3, kHeldUnit, false, 2},
                             {1, 0, 1 << 20, kHeldUnit, false, 7},
                             {1, 1, 7},
                             {1, 64, 5},
                             {1, 1, 5, kHeldUnit, false, 3}};
    for (std::size_t step = 2; step <= size + 1; ++step) ways.push_back({1, 0, step});
    for (unsigned threads : {2u, 3u, 4u})
        for (std::size_t part = 1; part <= size + 1; ++part)
            for (bool inTurn : {false, true})
                ways.push_back(
                    {threads, part, part % 3 == 0 ? 5 : std::size_t{1} << 20, kHeldUnit, inTurn});
    for (std::size_t part = 1; part <= size + 1; ++part)
        for (bool inTurn : {false, true})
            ways.push_back({2, part, part % 2 == 0 ? 3 : std::size_t{1} << 20, kHeldUnit, inTurn,
                            kReadBlock, 3});
    for (std::size_t limit : {std::size_t{1}, std::size_t{9}}) {
        for (std::size_t step : {std::size_t{1}, std::size_t{4}, std::size_t{1} << 20})
            ways.push_back({1, 0, step, limit});
        for (std::size_t part : {std::size_t{1}, std::size_t{7}, size + 1})
            ways.push_back({2, part, part == 7 ? 3 : std::size_t{1} << 20, limit});
        ways.push_back({1, 1, 5, limit});
    }
    return ways;
}

struct UnitsCase {
    const char* what;
    std::string log;
    std::vector<Kind> kinds;
    std::vector<std::string> units;
};

const UnitsCase kUnits[] = {
    {"no header",
     "<CALL:3>A1A<EOR>\n<CALL:3>B1B<EOR>\n",
     {Kind::Record, Kind::Record, Kind::Trailer},
     {"<CALL:3>A1A<EOR>", "\n<CALL:3>B1B<EOR>", "\n"}},
    {"header of text with tags that are none",
     "made by <https://logger.test> <a href=x> 1 < 2\n<EOH>\n<CALL:3>A1A<EOR>",
     {Kind::Header, Kind::Record},
     {"made by <https://logger.test> <a href=x> 1 < 2\n<EOH>", "\n<CALL:3>A1A<EOR>"}},
    {"header that starts with a field",
     "<ADIF_VER:5>3.1.4<eoh:0><CALL:3>A1A<eor:0>",
     {Kind::Header, Kind::Record},
     {"<ADIF_VER:5>3.1.4<eoh:0>", "<CALL:3>A1A<eor:0>"}},
    {"an <EOH> after the first record is text",
     "<CALL:3>A1A<EOR><EOH><CALL:3>B1B<EOR>",
     {Kind::Record, Kind::Record},
     {"<CALL:3>A1A<EOR>", "<EOH><CALL:3>B1B<EOR>"}},
    {"data decides, not the tags in it",
     "<EOH><NOTES:11><EOR><EOH>x<EOR>",
     {Kind::Header, Kind::Record},
     {"<EOH>", "<NOTES:11><EOR><EOH>x<EOR>"}},
    {"unterminated last record and a length-less tag",
     "<EOH>\n<CALL:3>A1A\n<APP_X_EOF>\n",
     {Kind::Header, Kind::Record},
     {"<EOH>", "\n<CALL:3>A1A\n<APP_X_EOF>\n"}},
    {"a typed field",
     "<EOH><QSO_DATE:8:D>20240301<EOR>",
     {Kind::Header, Kind::Record},
     {"<EOH>", "<QSO_DATE:8:D>20240301<EOR>"}},
    {"a LENGTH with leading zeros",
     "<EOH><CALL:0000000000000006>DL1ABC<EOR>",
     {Kind::Header, Kind::Record},
     {"<EOH>", "<CALL:0000000000000006>DL1ABC<EOR>"}},
    {"data that looks like records, a stray < and >",
     "<EOH><NOTES:22><EOR><CALL:3>X1X<EOR><<CALL:3>A1A> <EOR><EOR>",
     {Kind::Header, Kind::Record, Kind::Record},
     {"<EOH>", "<NOTES:22><EOR><CALL:3>X1X<EOR><<CALL:3>A1A> <EOR>", "<EOR>"}},
    {"an <EOR> and an <EOH> with data that ends in a carriage return",
     "h<EOH:2>x\r\n<CALL:3>A1A<EOR:1>\r\n<CALL:3>B1B<EOR>",
     {Kind::Header, Kind::Record, Kind::Record},
     {"h<EOH:2>x\r", "\n<CALL:3>A1A<EOR:1>\r", "\n<CALL:3>B1B<EOR>"}},
    {"usual fields ended by <EOR> in any case, at once, after a blank or a line feed, or with "
     "a length (the second time as a name met before)",
     "<EOH><CALL:3>A1A <BAND:3>20m<eOr><CALL:3>B1B <BAND:3>20m <EoR><CALL:3>C1C <BAND:3>20m\n"
     "<eor><CALL:3>D1D <BAND:3>20m<EOR:0><CALL:3>E1E <BAND:3>20m <EOR:1>\n<CALL:3>F1F "
     "<BAND:3>20m <EORX:1>x<EOR>\n",
     {Kind::Header, Kind::Record, Kind::Record, Kind::Record, Kind::Record, Kind::Record,
      Kind::Record, Kind::Trailer},
     {"<EOH>", "<CALL:3>A1A <BAND:3>20m<eOr>", "<CALL:3>B1B <BAND:3>20m <EoR>",
      "<CALL:3>C1C <BAND:3>20m\n<eor>", "<CALL:3>D1D <BAND:3>20m<EOR:0>",
      "<CALL:3>E1E <BAND:3>20m <EOR:1>\n", "<CALL:3>F1F <BAND:3>20m <EORX:1>x<EOR>", "\n"}},
    {"empty", "", {}, {}},
};

TEST(AdifReader, SplitsALogIntoUnitsEveryWay) {
    for (const UnitsCase& c : kUnits) {
        const ReadLog read = expectSameEveryWay(c.log, everyWay(c.log.size()), c.what);
        EXPECT_EQ(read.error, "") << c.what;
        EXPECT_EQ(read.kinds, c.kinds) << c.what;
        EXPECT_EQ(read.units, c.units) << c.what;
    }
}

// The line breaks in bytes[0, size) counted one byte at a time.
long breaksOneByOne(const std::string& bytes, int next) {
    long breaks = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const int after = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : next;
        breaks += bytes[i] == '\n' || (bytes[i] == '\r' && after != '\n');
    }
    return breaks;
}

// The ways of counting this processor runs, lineBreaks() itself first.
std::vector<detail::LineBreakWay> lineBreakWays() {
    std::size_t count = 0;
    const detail::LineBreakWay* ways = detail::lineBreakWays(count);
    std::vector<detail::LineBreakWay> all = {{"lineBreaks()", lineBreaks}};
    all.insert(all.end(), ways, ways + count);
    return all;
}

TEST(Unit, LineBreaksAreCountedWhereverTheyStand) {
    // Text of every length up to past 128 bytes, of no line ends or of carriage returns
    // alone, with a line end of each kind at every place (the first and last byte, either
    // side of every 16 and 32 bytes), and another near the end, counted every way.
    for (const detail::LineBreakWay& way : lineBreakWays())
        for (char fill : {'x', '\r'})
            for (const char* end : {"\n", "\r", "\r\n"})
                for (std::size_t size = 1; size <= 140; ++size)
                    for (std::size_t at = 0; at < size; ++at)
                        for (int next : {-1, int{'\n'}, int{'x'}}) {
                            std::string bytes(size, fill);
                            bytes.replace(at, std::strlen(end), end);
                            bytes.resize(size);
                            if (size > 3 && at + 3 < size) bytes[size - 2] = '\r';
                            EXPECT_EQ(way.count(bytes.data(), bytes.size(), next),
                                      breaksOneByOne(bytes, next))
                                << way.name << (fill == 'x' ? "" : ", carriage returns")
                                << ", size " << size << ", at " << at << ", next " << next;
                        }
}

TEST(Unit, LineBreaksAreCountedInTextOfThousandsOfThem) {
    // Text of line feeds alone, or of carriage returns alone (each byte of a 16- or 32-byte
    // block one, thousands of times), around every length a count may be summed at, with a
    // carriage return, alone or before a line feed, at places on and off 16- and 32-byte
    // boundaries.
    for (const detail::LineBreakWay& way : lineBreakWays())
        for (char fill : {'\n', '\r'})
            for (std::size_t size :
                 {std::size_t{4063}, std::size_t{4064}, std::size_t{4065}, std::size_t{4080},
                  std::size_t{4081}, std::size_t{8127}, std::size_t{8128}, std::size_t{8129},
                  std::size_t{8160}, std::size_t{8161}, std::size_t{8192}, std::size_t{16257},
                  std::size_t{16321}, std::size_t{65536}})
                for (std::size_t at : {std::size_t{0}, std::size_t{15}, std::size_t{16},
                                       std::size_t{31}, std::size_t{32}, std::size_t{63}, size / 2,
                                       size - 33, size - 32, size - 2, size - 1})
                    for (const char* end : {"", "\r", "\r\n"}) {
                        std::string bytes(size, fill);
                        bytes.replace(at, std::strlen(end), end);
                        bytes.resize(size);
                        EXPECT_EQ(way.count(bytes.data(), bytes.size(), -1),
                                  breaksOneByOne(bytes, -1))
                            << way.name << ", " << (fill == '\n' ? "LF" : "CR") << ", size " << size
                            << ", at " << at << ", '" << end << "'";
                    }
}

TEST(AdifReader, LinesEndAtLineFeedsCarriageReturnsOrBoth) {
    const std::string log =
        "h\r\r\n<EOH>\r<CALL:3>A1A<EOR>\r\n\n<CALL:3>B1B<EOR>\n\r<CALL:3>C1C<EOR>";
    const ReadLog read = expectSameEveryWay(log, everyWay(log.size()), "line ends");
    EXPECT_EQ(read.lines, (std::vector<long>{1, 3, 4, 6}));
}

// Some megabytes of records of all sizes, with data holding tags, <EOR>, <CALL:3> and
// stray '<' and '>' so that a part may start at a guess that is wrong, and lines ended
// every way.
std::string fakeTagsLog(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    static const char* const pieces[] = {"<EOR>", "<eor>",   "<CALL:3>", "<CALL:3>X1X<EOR>",
                                         "<",     ">",       "\r",       "\n",
                                         "<EOH>", "<NAME:1", " ",        "x"};
    std::string log = "made by a test\n<EOH>\n";
    for (std::size_t i = 0; log.size() < size; ++i) {
        std::string notes;
        const std::size_t length = i % 997 == 0 ? 100000 + random() % 1000 : random() % 60;
        while (notes.size() < length) notes += pieces[random() % 12];
        log += "<CALL:4>A" + std::to_string(1000 + i % 9000).substr(1) +
               " <NOTES:" + std::to_string(notes.size()) + ">" + notes +
               (i % 5   ? "<EOR>\n"
                : i % 3 ? "<eor>\r\n"
                        : "<EOR>\r");
    }
    return log + "trailer";
}

TEST(ParallelReader, AGeneratedLogWithFakeTagsReadsAsItDoesAlone) {
    const std::string log = fakeTagsLog(3u << 20, 7);
    std::vector<Way> ways;
    for (unsigned threads : {2u, 3u, 4u, 8u})
        for (std::size_t part : {std::size_t{4093}, std::size_t{65536}, std::size_t{1} << 20})
            for (std::size_t step : {std::size_t{4096}, std::size_t{1} << 20})
                ways.push_back({threads, part, step});
    ways.push_back({1, 0, 4096});
    ways.push_back({1, 65536, 1 << 20});
    const ReadLog read = expectSameEveryWay(log, ways, "fake tags");
    EXPECT_EQ(read.error, "");
    EXPECT_GT(read.units.size(), 5000u);
}

TEST(ParallelReader, EveryPlaceInARecordOfFakeTagsIsASplitPoint) {
    // Data that holds a whole record, and tags cut at every byte by the split.
    const std::string log =
        "<EOH>\n<CALL:3>A1A <NOTES:43><EOR><CALL:3>X1X<EOR>\n<EOR> <<CALL:3> <eor>"
        "<EOR>\r\n<CALL:3>B1B <COMMENT:0:S> <NOTES:5>a<b>c<EOR>\n<CALL:3>C1C<EOR>";
    const ReadLog read = expectSameEveryWay(log, everyWay(log.size()), "a record of fake tags");
    EXPECT_EQ(read.units.size(), 4u);
}

// Records whose tags are the same bytes as those before them at the same place, or the same
// but for the LENGTH (of one, two or three digits), the case or a type, with data that holds
// tags: each field is read as it stands, "NAME=data", whatever was read at its place before.
TEST(AdifReader, TagsLikeThoseBeforeAtTheirPlaceAreReadAsTheyStand) {
    const std::string notes = "<EOR><CALL:3>X1X<eor> <BAND:3>20m <EOR>";  // as NOTES's data
    const std::string hundred(100, 'h'), d123(123, 'd');
    const std::string long24 = "ABCDEFGHIJKLMNOPQRSTUVWX", long29 = long24 + "YZ_AB",
                      long30 = long29 + "C";
    const std::vector<std::vector<std::pair<std::string, std::string>>> records = {
        {{"CALL", "A1A"}, {"BAND", "20m"}},
        {{"CALL", "B1B"}, {"BAND", "40m"}},
        {{"CALL", "C1CCC"}, {"BAND", "20m"}},
        {{"CALL", "D1DDDDDDDD"}, {"BAND", "20m"}},
        {{"CALL", "E1E"}, {"BAND", "20m"}},
        {{"CALL", "0123456789012345678901234567890"}, {"BAND", "20m"}},
        {{"CALL", hundred}, {"BAND", "20m"}},
        {{"call", "F1F"}, {"band", "20m"}},
        {{"CALL:S", "G1G"}, {"BAND", "20m"}},
        {{"CALLSIGN", "H1H"}, {"BAND", "20m"}},
        {{"CALL", "I1I"}, {"BAND", ""}},
        {{"CALL", "J1J"}, {"BAND", ""}},
        {{"ABCDEFGHIJKLM", "x"}, {"ABCDEFGHIJKL", "0123456789"}, {"ABCDEFGHIJKLMNO", "y"}},
        {{"ABCDEFGHIJKLM", "x"}, {"ABCDEFGHIJKL", "0123456789"}, {"ABCDEFGHIJKLMNO", "y"}},
        {{"ABCDEFGHIJKLM", "xy"}, {"ABCDEFGHIJKL", "012345678"}, {"ABCDEFGHIJKLMNO", "y"}},
        // Type indicators: of a byte, the same twice and then another, of two bytes, empty.
        {{"QSO_DATE:D", "20240301"}, {"FREQ:N", "14.074"}, {"COMMENT:S", "0123456789ab"}},
        {{"QSO_DATE:D", "20240302"}, {"FREQ:N", "14.074"}, {"COMMENT:S", "0123456789ab"}},
        {{"QSO_DATE:S", "20240303"}, {"FREQ", "14.074"}, {"COMMENT:SS", "0123456789ab"}},
        {{"QSO_DATE:", "20240304"}, {"FREQ::", "7"}, {"COMMENT:S", "x"}},
        // Names of 16 bytes and more: the same twice, one of the same first 16 bytes, in
        // lower case, another LENGTH (of three digits too), a type; 29 bytes and 30.
        {{"STATION_CALLSIGN", "Q1Q"}, {long24, "x"}, {long29, "yz"}, {long30, "w"}},
        {{"STATION_CALLSIGN", "Q1Q"}, {long24, "x"}, {long29, "yz"}, {long30, "w"}},
        {{"STATION_CALLSIGNS", "Q1Q"}, {long24 + ":N", "1"}, {long29 + ":S", "yz"}, {long30, "w"}},
        {{"station_callsign", "Q1Q"}, {long24, "xx"}, {long29, d123}, {long30, d123}},
        {{"STATION_CALLSIGN", d123}, {long24, "x"}, {long29 + ":S", "yz"}, {"CALL", d123}},
    };
    // Fields a blank apart and right after one another; a line break apart (CR LF, a line
    // feed); two bytes of text apart, and three (past what a usual field is looked for
    // after). A log for each pair, so that every 13th byte of each is a split.
    const std::pair<const char*, const char*> separators[] = {
        {" ", ""}, {"\r\n", "\n"}, {"ab", "\r\n\t"}};
    for (const auto& [one, other] : separators) {
        SCOPED_TRACE(testing::PrintToString(std::string(one)) + " and " +
                     testing::PrintToString(std::string(other)));
        std::string log = "<EOH>\n";
        std::vector<std::vector<std::string>> expected;
        auto add = [&](const std::vector<std::pair<std::string, std::string>>& fields,
                       const char* between) {
            expected.emplace_back();
            for (const auto& [tag, data] : fields) {
                const std::size_t colon = tag.find(':');
                const std::string name = tag.substr(0, colon);
                const std::string type = colon == std::string::npos ? "" : tag.substr(colon);
                log += "<" + name + ":" + std::to_string(data.size()) + type + ">" + data + between;
                // An empty type indicator is none.
                expected.back().push_back(name + (type.size() > 1 ? type : "") + "=" + data);
            }
            log += "<NOTES:" + std::to_string(notes.size()) + ">" + notes + "<EOR>\n";
            expected.back().push_back("NOTES=" + notes);
        };
        for (const char* between : {one, other})
            for (const auto& record : records) add(record, between);
        // More fields than a unit has places for them, twice.
        std::vector<std::pair<std::string, std::string>> many;
        for (int i = 0; i < 40; ++i) many.push_back({"F" + std::to_string(i % 7), "x"});
        add(many, " ");
        add(many, " ");

        // Reads of every size up to past a record, and splits at every 13th byte.
        std::vector<Way> ways = {{1, 0, 1 << 20}, {1, 0, 1, kHeldUnit, false, 1}, {1, 1, 7}};
        for (std::size_t step = 1; step <= 300; ++step) ways.push_back({1, 0, step});
        for (unsigned threads : {2u, 4u})
            for (std::size_t part = 1; part <= log.size() + 1; part += 13)
                ways.push_back({threads, part, part % 3 == 0 ? 5 : std::size_t{1} << 20, kHeldUnit,
                                part % 2 == 0});
        for (std::size_t limit : {std::size_t{1}, std::size_t{9}}) ways.push_back({1, 0, 4, limit});
        const ReadLog read = expectSameEveryWay(log, ways, "tags like those before");
        EXPECT_EQ(read.error, "");
        for (std::size_t step : {std::size_t{1}, std::size_t{61}, std::size_t{1} << 20}) {
            Reader reader(from(log, step));
            Unit unit;
            std::vector<std::vector<std::string>> fields;
            while (reader.next(unit)) {
                if (unit.kind != Kind::Record) continue;
                fields.emplace_back();
                for (const Field& field : unit.fields) {
                    const std::string type =
                        field.typeLength == 0
                            ? ""
                            : ":" + std::string(unit.bytes.substr(field.type(), field.typeLength));
                    fields.back().push_back(std::string(unit.name(field)) + type + "=" +
                                            std::string(unit.data(field)));
                }
            }
            EXPECT_EQ(reader.error(), "") << step;
            EXPECT_EQ(fields, expected) << step;
        }
    }
}

TEST(AdifReader, ARecordLargerThanTheBufferIsReadWhole) {
    const std::string comment(5u << 20, '<');
    const std::string log = "<CALL:3>A1A<COMMENT:" + std::to_string(comment.size()) + ">" +
                            comment + "<BAND:3>20m<EOR>tail";
    const ReadLog read = expectSameEveryWay(
        log, {{1, 0, 4096}, {1, 0, 3 << 20}, {2, 1 << 20, 4096}, {3, 65536, 3 << 20}},
        "a large record");
    ASSERT_EQ(read.units.size(), 2u);
    EXPECT_EQ(read.units[0], log.substr(0, log.size() - 4));
    EXPECT_EQ(read.names[0], (std::vector<std::string>{"CALL", "COMMENT", "BAND"}));
    EXPECT_EQ(read.units[1], "tail");
}

TEST(ParallelReader, AHandlerThatStopsEndsTheRunWithWhatCameBefore) {
    std::string log;
    for (int i = 0; i < 20000; ++i) log += "<CALL:4>A" + std::to_string(100 + i % 900) + " <EOR>\n";
    for (const Way& way : {Way{1, 16384, 4096}, Way{2, 16384, 4096}, Way{4, 16384, 4096},
                           Way{3, 16384, 4096, kHeldUnit, true},
                           Way{2, 4096, 4096, kHeldUnit, false, kReadBlock, 3}}) {
        const unsigned threads = way.threads;
        auto served = std::make_shared<std::size_t>(0);
        ParallelReader reader(from(log, way.step, served), {threads, way.part, way.limit,
                                                            way.inTurn, kReadBlock, way.perThread});
        Keeper keeper;
        keeper.stopAt = 1000;
        EXPECT_FALSE(reader.run(keeper));
        EXPECT_TRUE(reader.stopped());
        EXPECT_EQ(reader.error(), "");
        // The units before the one that stopped, in order, and nothing after them.
        ReadLog before = readAlone(log, 1 << 20);
        before.units.resize(1000);
        const std::string expected = writtenFor(before);
        EXPECT_EQ(keeper.written.substr(0, expected.size()), expected) << way;
        EXPECT_EQ(keeper.written.size(), expected.size()) << way;
        // It read no further than two blocks past the unit that stopped it: the block
        // after the one handled is read while it is.
        const std::size_t block = way.threads * way.perThread * way.part;
        EXPECT_LT(*served, 1000u * 19 + 2 * block + way.step) << way;
    }
}

TEST(ParallelReader, AnOutputThatFailsEndsTheRunWithWhatCameBefore) {
    // The output of a block is written while the next is handled: once a write fails, the
    // units after it are no longer handled, and nothing more is written.
    class FailingOutput : public Keeper {
      public:
        bool unit(unsigned worker, std::uint64_t ordinal, const Unit& unit,
                  std::string& out) override {
            std::uint64_t most = mostHandled.load();
            while (ordinal > most && !mostHandled.compare_exchange_weak(most, ordinal)) {
            }
            return Keeper::unit(worker, ordinal, unit, out);
        }
        bool write(std::string_view bytes) override {
            if (written.size() + bytes.size() > 100000) return false;
            return Keeper::write(bytes);
        }
        std::atomic<std::uint64_t> mostHandled{0};
    };
    std::string log;
    for (int i = 0; i < 20000; ++i) log += "<CALL:4>A" + std::to_string(100 + i % 900) + " <EOR>\n";
    const std::string whole = writtenFor(readAlone(log, 1 << 20));
    for (const Way& way : {Way{1, 16384, 4096}, Way{2, 16384, 4096}, Way{4, 4096, 4096},
                           Way{3, 8192, 4096, kHeldUnit, true},
                           Way{2, 4096, 4096, kHeldUnit, false, kReadBlock, 3}}) {
        ParallelReader reader(from(log, way.step), {way.threads, way.part, way.limit, way.inTurn,
                                                    kReadBlock, way.perThread});
        FailingOutput output;
        EXPECT_FALSE(reader.run(output)) << way;
        EXPECT_TRUE(reader.stopped()) << way;
        EXPECT_EQ(reader.error(), "") << way;
        EXPECT_LE(output.written.size(), 100000u) << way;
        EXPECT_EQ(output.written, whole.substr(0, output.written.size())) << way;
        // Each record is 19 bytes. Past the last written, the units of the block whose
        // output failed; on threads, also those of the block they were handling meanwhile.
        const auto writtenUnits = static_cast<std::uint64_t>(
            std::count(output.written.begin(), output.written.end(), '['));
        const std::size_t block = way.threads * way.perThread * way.part;
        const std::size_t blocks = way.inTurn || way.threads == 1 ? 1 : 2;
        EXPECT_LT(output.mostHandled.load() * 19, writtenUnits * 19 + blocks * block + 64) << way;
    }
}

TEST(ParallelReader, InTurnThePartsAreReadOnTheCallersThread) {
    // Records the thread and worker of each unit.
    class Workers : public UnitHandler {
      public:
        bool unit(unsigned worker, std::uint64_t, const Unit&, std::string& out) override {
            std::lock_guard<std::mutex> lock(mutex);  // should they come on threads
            threads.push_back(std::this_thread::get_id());
            workers.push_back(worker);
            out += "u";
            return true;
        }
        bool write(std::string_view bytes) override {
            written += bytes;
            return true;
        }
        std::vector<std::thread::id> threads;
        std::vector<unsigned> workers;
        std::string written;
        std::mutex mutex;
    };
    std::string log;
    for (int i = 0; i < 50; ++i) log += "<CALL:3>A1A<EOR>\n";
    Workers handler;
    ParallelReader reader(from(log), {3, 40, kHeldUnit, true});
    ASSERT_TRUE(reader.run(handler));
    EXPECT_EQ(handler.written, std::string(51, 'u'));  // 50 records and the last line end
    EXPECT_EQ(
        std::count(handler.threads.begin(), handler.threads.end(), std::this_thread::get_id()), 51);
    // Worker i takes part i, as a thread of its own would.
    EXPECT_EQ(*std::max_element(handler.workers.begin(), handler.workers.end()), 2u);
}

TEST(ParallelReader, AUnitToldOfAheadStaysAsItIsUntilItIsHandled) {
    // Keeps the unit each worker is told of ahead, and checks, when each is handled, that
    // the unit it was told of is still the one handled.
    class Ahead : public UnitHandler {
      public:
        explicit Ahead(unsigned threads) : told(threads) {}
        void ahead(unsigned worker, std::uint64_t ordinal, const Unit& unit) override {
            told[worker].push_back({ordinal, &unit, std::string(unit.bytes)});
        }
        bool unit(unsigned worker, std::uint64_t ordinal, const Unit& unit,
                  std::string& out) override {
            std::vector<Told>& mine = told[worker];
            const auto it = std::find_if(mine.begin(), mine.end(),
                                         [&](const Told& t) { return t.ordinal == ordinal; });
            if (it == mine.end()) {
                ++untold;
            } else {
                if (it->unit->bytes != it->bytes || it->unit->bytes != unit.bytes ||
                    it->unit->line != unit.line || it->unit->fields.size() != unit.fields.size())
                    ++changed;
                mine.erase(it);
            }
            out += unit.bytes;
            return true;
        }
        bool write(std::string_view bytes) override {
            written += bytes;
            return true;
        }
        struct Told {
            std::uint64_t ordinal;
            const Unit* unit;
            std::string bytes;
        };
        std::vector<std::vector<Told>> told;  // each worker's alone
        std::atomic<int> untold{0}, changed{0};
        std::string written;
    };
    std::string log = "header <EOH>\n";
    for (int i = 0; i < 3000; ++i)
        log += "<CALL:" + std::to_string(std::to_string(i).size() + 2) + ">DL" + std::to_string(i) +
               " <NOTES:3>a\nb<EOR>\n";
    for (const Way& way :
         {Way{1, 1, 64}, Way{1, 4096, 4096}, Way{2, 4096, 4096}, Way{3, 1000, 333, kHeldUnit, true},
          Way{2, 2048, 4096, kHeldUnit, false, kReadBlock, 4}}) {
        ParallelReader reader(from(log, way.step), {way.threads, way.part, way.limit, way.inTurn,
                                                    kReadBlock, way.perThread});
        Ahead handler(way.threads);
        ASSERT_TRUE(reader.run(handler)) << way;
        EXPECT_TRUE(handler.written == log) << way << ": the units written are not the log";
        EXPECT_EQ(handler.untold.load(), 0) << way;
        EXPECT_EQ(handler.changed.load(), 0) << way;
        for (const auto& mine : handler.told) EXPECT_TRUE(mine.empty()) << way;
    }
}

TEST(ParallelReader, ALengthFarBeyondTheLogCostsNoMoreThanTheLog) {
    // With no unit kept in a file, the block grows toward the LENGTH step by step: the
    // reader never asks the source for much more than it has read.
    const std::string log = "<EOH>\n<NOTES:16000000>" + std::string(3000, 'x');
    for (const Way& way : {Way{2, 64, 1 << 20, 0}, Way{3, 500, 100, 0}, Way{2, 64, 7, 0, true}}) {
        std::size_t most = 0;
        Source source = from(log, way.step);
        ParallelReader reader(
            [&](char* into, std::size_t size, std::size_t& got) {
                most = std::max(most, size);
                return source(into, size, got);
            },
            {way.threads, way.part, way.limit, way.inTurn});
        Keeper keeper;
        EXPECT_FALSE(reader.run(keeper)) << way;
        EXPECT_EQ(reader.error(),
                  "the data of NOTES (16000000 bytes) runs past the end of the file")
            << way;
        EXPECT_EQ(reader.errorLine(), 2) << way;
        EXPECT_LT(most, 4 * log.size()) << way;
    }
}

struct ErrorCase {
    std::string log;
    const char* error;
    long line;
};

const ErrorCase kErrors[] = {
    {"<EOH>\n<CALL:3>A1A<EOR>\n\n<CALL:x>B1B<EOR>", "the LENGTH of CALL is not a number: 'x'", 4},
    {"<EOH>\n<CALL:>A1A<EOR>", "the LENGTH of CALL is not a number: ''", 2},
    {"<EOH>\n<CALL:-3>A1A<EOR>", "the LENGTH of CALL is not a number: '-3'", 2},
    {"<EOH><CALL:99999999999999999999>A",
     "the data of CALL (99999999999999999999 bytes) runs past the end of the file", 1},
    {"<EOH><CALL:0000000000000006>A", "the data of CALL (6 bytes) runs past the end of the file",
     1},
    {"<EOH>\n<NOTES:1234567890123456789012x>",
     "the LENGTH of NOTES is not a number: '12345678901234567890...'", 2},
    {"<EOH>\n<CALL:3", "the tag <CALL: runs past the end of the file", 2},
    {"<EOH>\n<CALL:3\n>A1A<EOR>", "the tag <CALL: has no '>'", 2},
    {"<EOH>\n\n<COMMENT:100>short<EOR>\n",
     "the data of COMMENT (100 bytes) runs past the end of the file", 3},
    // With no <EOH> before it, a malformed tag in the first record is an error too.
    {"x\n<CALL:3>A1A<BAND:y>20m<EOR>", "the LENGTH of BAND is not a number: 'y'", 2},
    {"<CALL:y>A1A", "the LENGTH of CALL is not a number: 'y'", 1},
    // A type indicator that a line break ends, where the walk reads the usual field at once
    // (a name met before, with bytes enough after it).
    {"<EOH>\n<CALL:3>A1A<EOR>\n<CALL:3:\n>B1B<EOR>" + std::string(60, ' '),
     "the tag <CALL: has no '>'", 3},
    // Lines ended by carriage returns alone are counted.
    {"<EOH>\r<CALL:3>A1A<EOR>\r\r<CALL:x>B1B<EOR>", "the LENGTH of CALL is not a number: 'x'", 4},
};

TEST(AdifReader, MalformedLogsAreRefusedWithTheirLine) {
    for (const ErrorCase& c : kErrors) {
        const std::string log = c.log;
        const ReadLog read = expectSameEveryWay(log, everyWay(log.size()), log);
        EXPECT_EQ(read.error, c.error) << c.log;
        EXPECT_EQ(read.errorLine, c.line) << c.log;
    }
}

TEST(AdifReader, TagsTooLongToReadAreRefusedNotTakenForText) {
    const std::string name(1100, 'N');
    struct Case {
        std::string log, error;
    } cases[] = {
        {"<EOH>\n<" + name + ":3>A1A<EOR>",
         "the tag <" + name.substr(0, 40) + "...: is longer than 1024 bytes"},
        {"<EOH>\n<CALL:" + std::string(5000, '0') + ">A1A<EOR>",
         "the tag <CALL: is longer than 1024 bytes"},
        {"<EOH>\n<CALL:3:" + std::string(1100, 'S') + ">A1A<EOR>",
         "the tag <CALL: is longer than 1024 bytes"},
    };
    for (const Case& c : cases) {
        const ReadLog read = expectSameEveryWay(
            c.log, {{1, 0, 1}, {1, 0, 100}, {2, 7, 1 << 20}, {3, 600, 5}}, c.error);
        EXPECT_EQ(read.error, c.error);
        EXPECT_EQ(read.errorLine, 2);
        EXPECT_EQ(read.units.size(), 1u);  // the header, and nothing of the record
    }
}

TEST(AdifReader, AUnitLargerThanTheLimitIsRefusedAtItsStartWhenNotKeptAside) {
    // Text with no tag, a field larger than the limit, and a record a byte larger than the
    // limit whose <EOR> follows a usual field: none is held whole.
    const std::string text(kMaxUnit + 10, 'x');
    const std::string field =
        "<EOH>\n\n<NOTES:" + std::to_string(kMaxUnit) + ">" + std::string(kMaxUnit, 'y') + "<EOR>";
    const std::string usual = "<CALL:3>A1A <BAND:3>20m<EOR>";
    const std::string byteOver = "<EOH>\n" + std::string(kMaxUnit + 1 - usual.size(), 'x') + usual +
                                 "\n" + std::string(100, ' ') + usual;
    const std::pair<const std::string*, long> cases[] = {{&text, 1}, {&field, 3}, {&byteOver, 2}};
    for (const auto& [log, line] : cases) {
        const ReadLog read =
            expectSameEveryWay(*log, {{1, 0, 1 << 16, 0}, {2, 1 << 20, 1 << 20, 0}}, "too large");
        EXPECT_EQ(
            read.error,
            "a record of more than 16 MiB (or as much text with no record in it) is not read");
        EXPECT_EQ(read.errorLine, line);
    }
}

TEST(AdifReader, ARecordOfAFieldALineIsHeldUpToTheLimitAndNoFurther) {
    // CR LF after each field, so that the record's <EOR> stands two bytes after its last
    // field: a record of exactly the limit is read whole, one a byte longer refused. A
    // record follows, so that the bytes read go on past the first's end.
    const std::string lines = "<CALL:3>A1A\r\n<BAND:3>20m\r\n<EOR>";
    for (const std::size_t size : {kMaxUnit, kMaxUnit + 1}) {
        const std::string record = std::string(size - lines.size(), 'x') + lines;
        const std::string next = "\n" + std::string(100, ' ') + lines;
        const ReadLog read =
            expectSameEveryWay("<EOH>" + record + next,
                               {{1, 0, 1 << 16, 0}, {2, 1 << 20, 1 << 20, 0}}, "a field a line");
        if (size == kMaxUnit) {
            EXPECT_EQ(read.error, "");
            ASSERT_EQ(read.units.size(), 3u);
            EXPECT_TRUE(read.units[1] == record);
            EXPECT_EQ(read.units[2], next);
            EXPECT_EQ(read.names[1], (std::vector<std::string>{"CALL", "BAND"}));
        } else {
            EXPECT_EQ(read.error,
                      "a record of more than 16 MiB (or as much text with no record "
                      "in it) is not read");
            EXPECT_EQ(read.errorLine, 3);
        }
    }
}

TEST(AdifReader, AUnitLargerThanMemoryHoldsIsReadWholeFromATemporaryFile) {
    // The same logs, kept aside: text with no tag is the trailer, the field a record.
    const std::string text(kMaxUnit + 10, 'x');
    const std::string notes(kMaxUnit, 'y');
    const std::string record = "\n\n<NOTES:" + std::to_string(kMaxUnit) + ">" + notes + "<EOR>";
    struct Case {
        std::string log;
        std::vector<Kind> kinds;
        std::vector<std::string> units;
        std::vector<long> lines;
    } cases[] = {{text, {Kind::Trailer}, {text}, {1}},
                 {"<EOH>" + record + "\n",
                  {Kind::Header, Kind::Record, Kind::Trailer},
                  {"<EOH>", record, "\n"},
                  {1, 1, 3}}};
    for (const Case& c : cases) {
        for (const Way& way : {Way{1, 0, 1 << 16}, Way{2, 1 << 20, 1 << 20}, Way{3, 4096, 65536}}) {
            std::string written;
            const ReadLog read = way.threads == 1 && way.part == 0
                                     ? readAlone(c.log, way.step, way.limit)
                                     : readSplit(c.log, way, &written);
            EXPECT_EQ(read.error, "") << way;
            EXPECT_EQ(read.kinds, c.kinds) << way;
            EXPECT_TRUE(read.units == c.units) << way;
            EXPECT_EQ(read.lines, c.lines) << way;
            if (way.part != 0) {
                EXPECT_TRUE(written == writtenFor(read)) << way;
            }
        }
    }
}

// A log whose long data, long runs of text and long gaps between fields are cut down in
// a unit kept aside: data holding tags and line breaks, a LENGTH with leading zeros and a
// type, text that opens no tag, blanks that separate fields.
std::string longPartsLog() {
    std::string data;
    for (std::size_t i = 0; data.size() < 100000; ++i)
        data += i % 7 == 0 ? "<EOR>\r" : i % 5 == 0 ? "<CALL:3>X1X\n" : "notes <a> ";
    std::string text;
    while (text.size() < 200000) text += "made by a test\r\n ";
    const std::string blanks(150000, ' ');
    return text + "<EOH>\n<CALL:3>A1A <NOTES:" + std::to_string(data.size()) + ">" + data +
           " <QTH:0> <EOR>\n" + blanks + "\n<CALL:3>B1B <COMMENT:000" +
           std::to_string(data.size()) + ":M>" + data + "<EOR>\n<CALL:3>C1C" + blanks +
           "\n<BAND:3>20m\r\n<EOR>" + text + "<CALL:3>D1D <NOTES:4097>" + std::string(4097, 'n') +
           "<EOR>" + text;
}

// How a unit is kept aside: every unit past a byte or so, alone and split, as they come.
const std::vector<Way> kKeptAside = {{1, 0, 4096, 1},          {1, 0, 1 << 20, 1},
                                     {1, 0, 1 << 20, 4096},    {2, 65536, 4096, 1},
                                     {3, 1 << 20, 1 << 20, 1}, {2, 100, 7, 9}};

TEST(AdifReader, AUnitKeptAsideReadsAsItDoesHeldInMemory) {
    const std::string log = longPartsLog();
    const ReadLog read = expectSameEveryWay(log, kKeptAside, "long parts");
    EXPECT_EQ(read.error, "");
    ASSERT_EQ(read.units.size(), 6u);
    EXPECT_EQ(read.names[2], (std::vector<std::string>{"CALL", "COMMENT"}));
    // Megabytes of line breaks that are a carriage return and a line feed each, at odd
    // and even places: the lines of what follows count each pair once.
    std::string breaks;
    while (breaks.size() < (3u << 20)) breaks += "\r\n";
    for (const std::string& first : {std::string(), std::string(" ")}) {
        const std::string crlf = first + "<CALL:3>A1A <NOTES:" + std::to_string(breaks.size()) +
                                 ">" + breaks + "<EOR>\r\n<CALL:3>B1B<EOR>";
        const ReadLog lines = expectSameEveryWay(crlf, kKeptAside, "line breaks");
        EXPECT_EQ(lines.lines, (std::vector<long>{1, 1 + (3 << 19)}));
    }
}

TEST(AdifReader, AUnitKeptAsideIsRefusedWithTheErrorAndLineItHasInMemory) {
    const std::string text(100000, 'x'), lines(100000, '\n');
    const std::string cases[] = {
        "<EOH>\n<NOTES:100000>short",
        "<EOH>\n" + text + "<CALL:3",
        "<EOH>\n" + lines + "<CALL:3>A1A<NOTES:1x>" + text + "<EOR>",
        "x" + lines + "<BAD:y>" + text + "<CALL:3>A1A<EOR>",
        "<EOH>\n<CALL:3>A1A<NOTES:100000>" + text + "<" + std::string(1100, 'N') + ":3>x<EOR>",
        "<EOH>\n<NOTES:" + std::string(5000, '0') + "3>A1A<EOR>",
        // A tag too long to read, in what may be a header's text, then no <EOH>.
        "x<" + std::string(20000, 'N') + "<CALL:3>A1A<EOR>",
    };
    for (const std::string& log : cases) {
        const ReadLog read = expectSameEveryWay(log, kKeptAside, log.substr(0, 40));
        EXPECT_NE(read.error, "") << log.substr(0, 40);
    }
    // A malformed tag in the header's free text is no error.
    const std::string header = "x" + lines + "<BAD:y>" + text + "<EOH><CALL:3>A1A<EOR>";
    EXPECT_EQ(expectSameEveryWay(header, kKeptAside, "header").error, "");
}

// Where temporary files are made from now on; empty: where they were made before.
void setTemporaryFolder(const std::string& folder) {
#if defined(_WIN32)
    static const std::string tmp = std::getenv("TMP") != nullptr ? std::getenv("TMP") : "";
    _putenv_s("TMP", folder.empty() ? tmp.c_str() : folder.c_str());
#else
    static const std::string tmpdir = std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "";
    setenv("TMPDIR", folder.empty() ? tmpdir.c_str() : folder.c_str(), 1);
#endif
}

TEST(AdifReader, AUnitKeptAsideLeavesNoFileBehind) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::current_path() / "kept_aside_tmp";
    fs::remove_all(folder);
    fs::create_directories(folder);
    setTemporaryFolder(folder.string());
    struct Looker : Keeper {
        fs::path folder;
        long seen = 0;
        std::ptrdiff_t files = 0;
        bool large(std::uint64_t ordinal, LargeUnit& unit) override {
            ++seen;
            files += std::distance(fs::directory_iterator(folder), fs::directory_iterator());
            return Keeper::large(ordinal, unit);
        }
    };
    const std::string log = longPartsLog();
    for (unsigned threads : {1u, 3u}) {
        Looker looker;
        looker.folder = folder;
        ParallelReader reader(from(log), {threads, 65536, 1});
        EXPECT_TRUE(reader.run(looker));
        EXPECT_EQ(looker.seen, 6);  // each unit kept aside
#if !defined(_WIN32)
        EXPECT_EQ(looker.files, 0);  // in a file with no name (on Windows, deleted once closed)
#endif
        EXPECT_TRUE(fs::is_empty(folder));
    }
    setTemporaryFolder("");
    fs::remove_all(folder);
}

TEST(AdifReader, ARecordOfMoreFieldsThanTheLimitIsRefused) {
    std::string fields;
    for (std::size_t i = 1; i < kMaxFields; ++i) fields += "<X:0>";
    const std::string full = "<EOH>\n<CALL:3>A1A" + fields + "<EOR>";
    const std::string over = "<EOH>\n<CALL:3>A1A" + fields + "\n<Y:1>y<EOR>";
    const std::vector<Way> ways = {{1, 0, 1 << 16}, {2, 1 << 20, 1 << 20}, {3, 65536, 4096}};
    const ReadLog whole = expectSameEveryWay(full, ways, "as many fields as may be");
    EXPECT_EQ(whole.error, "");
    ASSERT_EQ(whole.names.size(), 2u);
    EXPECT_EQ(whole.names[1].size(), kMaxFields);
    const ReadLog read = expectSameEveryWay(over, ways, "a field more");
    EXPECT_EQ(read.error, "a record of more than 262144 fields is not read");
    EXPECT_EQ(read.errorLine, 3);
}

TEST(Unit, AFieldIsFoundByItsNameInAnyCase) {
    const std::string log = "<EOH><call:6>DL1ABC <QSO_DATE:8:D>20240301 <Call:3>X1X <BAND:0><EOR>";
    Reader reader(from(log));
    Unit unit;
    ASSERT_TRUE(reader.next(unit));
    ASSERT_TRUE(reader.next(unit));
    ASSERT_NE(unit.field("CALL"), nullptr);
    EXPECT_EQ(unit.data(*unit.field("CALL")), "DL1ABC");  // the first of two
    ASSERT_NE(unit.field("QSO_DATE"), nullptr);
    EXPECT_EQ(unit.data(*unit.field("QSO_DATE")), "20240301");
    ASSERT_NE(unit.field("BAND"), nullptr);
    EXPECT_EQ(unit.field("BAND")->dataLength, 0u);
    EXPECT_EQ(unit.field("MODE"), nullptr);
    EXPECT_EQ(unit.field("CAL"), nullptr);
}

TEST(FieldSet, FindsItsNamesInAnyCaseAndNoOthers) {
    const FieldSet set{
        "NAME", "QTH", "QSL_VIA", "N", "GRIDSQUARE", "MY_STATION_COUNTY", "ABCDEFGHIJKLMNOP"};
    EXPECT_EQ(set.find("NAME"), 0);
    EXPECT_EQ(set.find("name"), 0);
    EXPECT_EQ(set.find("Qth"), 1);
    EXPECT_EQ(set.find("qsl_via"), 2);
    EXPECT_EQ(set.find("n"), 3);
    for (const char* other : {"", "NAM", "NAMES", "MAME", "QTX", "QSL_VIX", "0", "P", "n\xC3"})
        EXPECT_EQ(set.find(other), -1) << other;
    EXPECT_EQ(set.name(2), "QSL_VIA");
    // A name not in upper case is none of a record's.
    const FieldSet mixed{"Name", "QTH"};
    for (const char* name : {"Name", "NAME", "name"}) {
        EXPECT_EQ(mixed.find(name), -1) << name;
        const std::string bytes = std::string(name) + std::string(16, ':');
        EXPECT_EQ(mixed.find(bytes.data(), 4, bytes.size()), -1) << name;
    }
    EXPECT_EQ(mixed.find("qth"), 1);
    // The same found in the bytes of a record, as one word, two or byte by byte, whatever
    // follows the name there; a byte that differs from a name's in the case bit alone is
    // another unless both are letters.
    const std::pair<const char*, int> names[] = {
        {"NAME", 0},
        {"nAmE", 0},
        {"qth", 1},
        {"QSL_VIA", 2},
        {"qsl_via", 2},
        {"n", 3},
        {"GridSquare", 4},
        {"my_station_county", 5},
        {"abcdefghijklmnop", 6},
        {"NAM", -1},
        {"QSL\x7FVIA", -1},
        {"QSL_VI\x01", -1},
        {"qth@", -1},
        {"GRIDSQUARf", -1},
        {"MY_STATION_COUNTx", -1},
        {"ABCDEFGHIJKLMNOp\x01", -1},
        {"ABCDEFGHIJKLMNO", -1},
        {"\x0E", -1},
    };
    for (const auto& [name, slot] : names) {
        const std::size_t length = std::strlen(name);
        EXPECT_EQ(set.find(std::string_view(name, length)), slot) << name;
        // What follows the name: more of a name of the set, as bytes that may be read.
        const std::string bytes = std::string(name) + "E_VIA:SQUAREMNOP" + std::string(16, 'Q');
        for (std::size_t readable :
             {length, length + 1, std::size_t{8}, std::size_t{15}, std::size_t{16}, bytes.size()})
            if (readable >= length) {
                EXPECT_EQ(set.find(bytes.data(), length, readable), slot)
                    << name << ", " << readable << " bytes readable";
            }
    }
}

// `loose` (slot, value) packed for `names`, each of them taken.
PackedValues pack(const FieldSet& names,
                  const std::vector<std::pair<int, std::string_view>>& loose) {
    PackedValues packed;
    for (const auto& value : loose) EXPECT_TRUE(packed.add(names, value.first, value.second));
    return packed;
}

// `loose` packed for NAME and QTH.
PackedValues pack(const std::vector<std::pair<int, std::string_view>>& loose) {
    return pack(FieldSet{"NAME", "QTH"}, loose);
}

// Fills each record of `log` with NAME and QTH; the filled log. With a `limit`, units past
// it are kept aside and filled from there.
std::string fillWith(const std::string& log, const FillValues& values, std::size_t count,
                     bool overwrite, std::size_t limit = 0) {
    const FieldSet names{"NAME", "QTH"};
    Reader reader(from(log), limit);
    Unit unit;
    std::string out;
    const Sink append = [&out](std::string_view bytes) {
        out += bytes;
        return true;
    };
    while (reader.next(unit)) {
        LargeUnit* large = reader.large();
        if (large != nullptr) {
            if (unit.kind != Kind::Record ||
                large->fill(names, values, count, overwrite, append) == 0) {
                EXPECT_TRUE(large->write(append));
            }
        } else if (unit.kind != Kind::Record ||
                   fillRecord(unit, names, values, count, overwrite, out) == 0) {
            out += unit.bytes;
        }
    }
    EXPECT_EQ(reader.error(), "");
    return out;
}

std::string fillWith(const std::string& log, const PackedValues& packed, bool overwrite,
                     std::size_t limit = 0) {
    return fillWith(log, packed.values(), packed.count(), overwrite, limit);
}

TEST(FillRecord, NewFieldsSeparatedAsTheRecordSeparatesItsOwn) {
    const PackedValues values = pack({{0, "Ada"}, {1, "Testville"}});
    struct Case {
        const char* log;
        const char* filled;
    } cases[] = {
        {"<CALL:3>A1A <EOR>", "<CALL:3>A1A <NAME:3>Ada <QTH:9>Testville <EOR>"},
        {"<CALL:3>A1A<BAND:3>20m<EOR>", "<CALL:3>A1A<BAND:3>20m<NAME:3>Ada<QTH:9>Testville<EOR>"},
        // A blank that ends the data before the last field is no gap between them.
        {"<CALL:3>A1 <BAND:3>20m<EOR>", "<CALL:3>A1 <BAND:3>20m<NAME:3>Ada<QTH:9>Testville<EOR>"},
        {"<CALL:3>A1A\n<BAND:3>20m\n<EOR>",
         "<CALL:3>A1A\n<BAND:3>20m\n<NAME:3>Ada\n<QTH:9>Testville\n<EOR>"},
        {"<CALL:3>A1A", "<CALL:3>A1A <NAME:3>Ada <QTH:9>Testville"},
        {"<CALL:3>A1A<EOR>", "<CALL:3>A1A <NAME:3>Ada <QTH:9>Testville<EOR>"},
        {"<CALL:3>A1A <qth:0:S> <NAME:2>Jo<EOR>", "<CALL:3>A1A <qth:9:S>Testville <NAME:2>Jo<EOR>"},
        {"<CALL:3>A1A <NAME:3>Ada <QTH:9>Testville <EOR>",
         "<CALL:3>A1A <NAME:3>Ada <QTH:9>Testville <EOR>"},
        {"<EOH>", "<EOH>"},
        {"<CALL:3>A1A\r\n\r\n        <BAND:3>20m\r\n\r\n        <EOR>",
         "<CALL:3>A1A\r\n\r\n        <BAND:3>20m\r\n\r\n        <NAME:3>Ada\r\n\r\n        "
         "<QTH:9>Testville\r\n\r\n        <EOR>"},
        {"<CALL:3>A1A <NAME:0> <name:0:S> <EOR>",
         "<CALL:3>A1A <NAME:3>Ada <name:3:S>Ada <QTH:9>Testville <EOR>"},
        {"<CALL:3>A1A <NAME:0> <name:3>Ada <EOR>",
         "<CALL:3>A1A <NAME:0> <name:3>Ada <QTH:9>Testville <EOR>"},
    };
    for (std::size_t limit : {std::size_t{0}, std::size_t{1}}) {
        for (const Case& c : cases)
            EXPECT_EQ(fillWith(c.log, values, false, limit), c.filled) << c.log;
        EXPECT_EQ(fillWith("<CALL:3>A1A <NAME:2>Jo<EOR>", values, true, limit),
                  "<CALL:3>A1A <NAME:3>Ada <QTH:9>Testville<EOR>");
    }
}

TEST(FillRecord, AUnitKeptAsideIsFilledAsItIsHeldInMemory) {
    const PackedValues values = pack({{0, "Ada"}, {1, "Testville"}});
    const std::string name(100000, 'a'), gap(100000, ' ');
    const std::string cases[] = {
        longPartsLog(),
        // A long NAME kept or overwritten, before CALL and after it.
        "<NAME:100000>" + name + " <CALL:3>A1A <EOR>",
        "<CALL:3>A1A <name:100000:S>" + name + "<BAND:3>20m<EOR>",
        // Blanks between fields are how new fields are separated, however many.
        "<CALL:3>A1A" + gap + "<BAND:3>20m<EOR>",
        "<CALL:3>A1A" + gap + "x<BAND:3>20m\n<EOR>",
        "<CALL:3>A1A <NOTES:100000>" + gap + "<EOR>",
        "<CALL:3>A1A <NOTES:100000>" + gap,
    };
    for (const std::string& log : cases)
        for (bool overwrite : {false, true})
            for (std::size_t limit : {std::size_t{1}, std::size_t{4096}})
                EXPECT_TRUE(fillWith(log, values, overwrite, limit) ==
                            fillWith(log, values, overwrite))
                    << log.substr(0, 30) << ", " << overwrite << ", " << limit;
}

TEST(FillRecord, ValuesWrittenAlreadyAreCopiedAsTheyStand) {
    // " <NAME:3>Ada <QTH:9>Testville ", as a cache keeps them, with a head for each.
    const std::string kept = " <NAME:3>Ada <QTH:9>Testville ";
    const std::uint32_t heads[] = {FillValues::head(0, 8, 11), FillValues::head(1, 7, 16)};
    const FillValues packed{reinterpret_cast<const char*>(heads), kept.data() + 1, kept.size() - 1};
    auto fillWith = [&packed](const std::string& log, bool overwrite, std::size_t limit = 0) {
        return adif::fillWith(log, packed, 2, overwrite, limit);
    };
    EXPECT_EQ(fillWith("<CALL:3>A1A <EOR>", false),
              "<CALL:3>A1A <NAME:3>Ada <QTH:9>Testville <EOR>");
    EXPECT_EQ(fillWith("<CALL:3>A1A", false), "<CALL:3>A1A <NAME:3>Ada <QTH:9>Testville");
    // An empty field, as spelt and with its type, given the value written already; names in
    // lower case, close to the end of the record.
    EXPECT_EQ(fillWith("<CALL:3>A1A <NAME:0> <EOR>", false),
              "<CALL:3>A1A <NAME:3>Ada <QTH:9>Testville <EOR>");
    EXPECT_EQ(fillWith("<CALL:3>A1A <name:0:S> <EOR>", false),
              "<CALL:3>A1A <name:3:S>Ada <QTH:9>Testville <EOR>");
    EXPECT_EQ(fillWith("<CALL:3>A1A <qth:0><n:0>", false),
              "<CALL:3>A1A <qth:9>Testville<n:0> <NAME:3>Ada");
    EXPECT_EQ(fillWith("<CALL:3>A1A <qth:0>", false), "<CALL:3>A1A <qth:9>Testville <NAME:3>Ada");
    EXPECT_EQ(fillWith("<CALL:3>A1A <name:2>Jo <EOR>", true),
              "<CALL:3>A1A <name:3>Ada <QTH:9>Testville <EOR>");
    for (std::size_t limit : {std::size_t{0}, std::size_t{1}})
        EXPECT_EQ(fillWith("<CALL:3>A1A\n<EOR>", false, limit),
                  "<CALL:3>A1A\n<NAME:3>Ada\n<QTH:9>Testville\n<EOR>");
}

std::string repeated(const std::string& text, std::size_t times) {
    std::string all;
    for (std::size_t i = 0; i < times; ++i) all += text;
    return all;
}

TEST(FillRecord, ARecordFilledPastTheRoomGatheredForItIsWrittenWhole) {
    // A filled record is gathered in a room of its own (1 KiB) before it is appended: values
    // longer than the room or than what is left of it, many small pieces past it, and an out
    // string that holds bytes already, its capacity just under, at or past the record's end.
    const std::string name(40, 'a'), longName(1000, 'n'), qth(300, 'q');
    const std::string pastRoom(1500, 'p'), farPastRoom(5000, 'm');
    // " <NAME:40>aaa... <QTH:300>qqq... ", as a cache keeps them.
    const std::string kept = " <NAME:40>" + name + " <QTH:300>" + qth + " ";
    // A tagged field "<NAME:LENGTH>DATA" as long as its head's bits hold, and one longer (the
    // length then read from its LENGTH); a name so long that where its data starts is past
    // its bits (read from the tag).
    const std::size_t longest = FillValues::kLongTagged;
    const std::string atLimit(longest - std::string("<NAME:1234567>").size(), 'a');
    const std::string pastLimit = atLimit + "a";
    const std::string longField(130, 'L');
    const FieldSet names{"NAME", "QTH", "WEB", longField};
    struct Case {
        std::string log;
        PackedValues values;
        int fields;  // as counted: a field rewritten in every copy counts once
        std::string filled;
    };
    const Case cases[] = {
        {"<CALL:3>A1A <EOR>", pack({{0, longName}}), 1,
         "<CALL:3>A1A <NAME:1000>" + longName + " <EOR>"},
        {"<CALL:3>A1A <EOR>", pack({{0, pastRoom}, {1, name}}), 2,
         "<CALL:3>A1A <NAME:1500>" + pastRoom + " <QTH:40>" + name + " <EOR>"},
        {"<CALL:3>A1A <EOR>", pack({{0, farPastRoom}, {1, name}}), 2,
         "<CALL:3>A1A <NAME:5000>" + farPastRoom + " <QTH:40>" + name + " <EOR>"},
        {"<CALL:3>A1A" + repeated(" <NAME:0>", 30) + " <EOR>", pack({{0, name}}), 1,
         "<CALL:3>A1A" + repeated(" <NAME:40>" + name, 30) + " <EOR>"},
        {"<CALL:3>A1A" + repeated(" <name:0>", 30) + " <EOR>", pack({{0, name}}), 1,
         "<CALL:3>A1A" + repeated(" <name:40>" + name, 30) + " <EOR>"},
        {"<CALL:3>A1A <EOR>", pack({{0, name}, {1, qth}}), 2, "<CALL:3>A1A" + kept + "<EOR>"},
        {"<CALL:3>A1A <NAME:0> <EOR>", pack({{0, name}, {1, qth}}), 2,
         "<CALL:3>A1A <NAME:40>" + name + " <QTH:300>" + qth + " <EOR>"},
        {"<CALL:3>A1A", pack({{0, name}, {1, qth}}), 2,
         "<CALL:3>A1A" + kept.substr(0, kept.size() - 1)},
        // Values at and past the longest length a head holds, before one rewritten, one added
        // and, separated by a line break, one added after them.
        {"<CALL:3>A1A <QTH:0> <EOR>", pack({{0, atLimit}, {1, "q"}}), 2,
         "<CALL:3>A1A <QTH:1>q <NAME:2097137>" + atLimit + " <EOR>"},
        {"<CALL:3>A1A <QTH:0> <EOR>", pack({{0, pastLimit}, {1, "q"}}), 2,
         "<CALL:3>A1A <QTH:1>q <NAME:2097138>" + pastLimit + " <EOR>"},
        {"<CALL:3>A1A\n<NAME:0>\n<EOR>", pack({{0, pastLimit}, {1, "q"}}), 2,
         "<CALL:3>A1A\n<NAME:2097138>" + pastLimit + "\n<QTH:1>q\n<EOR>"},
        {"<CALL:3>A1A\n<NAME:0>\n<EOR>", pack({{0, atLimit}, {1, "q"}}), 2,
         "<CALL:3>A1A\n<NAME:2097137>" + atLimit + "\n<QTH:1>q\n<EOR>"},
        // A value of no bytes: added as an empty field, and no change to one the record has.
        {"<CALL:3>A1A <EOR>", pack({{0, ""}, {1, qth}}), 2,
         "<CALL:3>A1A <NAME:0> <QTH:300>" + qth + " <EOR>"},
        {"<CALL:3>A1A <NAME:0> <EOR>", pack({{0, ""}, {1, qth}}), 1,
         "<CALL:3>A1A <NAME:0> <QTH:300>" + qth + " <EOR>"},
        // Values not in the order of their slots, added in the order given, around one the
        // record has.
        {"<CALL:3>A1A <EOR>", pack(names, {{2, "w"}, {1, qth}, {0, name}}), 3,
         "<CALL:3>A1A <WEB:1>w <QTH:300>" + qth + " <NAME:40>" + name + " <EOR>"},
        {"<CALL:3>A1A <QTH:0> <EOR>", pack(names, {{2, "w"}, {1, qth}, {0, name}}), 3,
         "<CALL:3>A1A <QTH:300>" + qth + " <WEB:1>w <NAME:40>" + name + " <EOR>"},
        {"<CALL:3>A1A\n<WEB:0>\n<EOR>", pack(names, {{2, "w"}, {1, qth}, {0, name}}), 3,
         "<CALL:3>A1A\n<WEB:1>w\n<QTH:300>" + qth + "\n<NAME:40>" + name + "\n<EOR>"},
        // A name too long for where its data starts to fit its bits.
        {"<CALL:3>A1A <" + longField + ":0:S> <EOR>", pack(names, {{3, "xyz"}, {0, name}}), 2,
         "<CALL:3>A1A <" + longField + ":3:S>xyz <NAME:40>" + name + " <EOR>"},
        {"<CALL:3>A1A <" + longField + ":0> <EOR>", pack(names, {{3, ""}, {0, name}}), 1,
         "<CALL:3>A1A <" + longField + ":0> <NAME:40>" + name + " <EOR>"},
    };
    for (const Case& c : cases) {
        Reader reader(from(c.log));
        Unit unit;
        ASSERT_TRUE(reader.next(unit)) << c.log.substr(0, 40);
        std::string pieces;
        EXPECT_EQ(fillRecordPieces(unit, names, c.values.values(), c.values.count(), false,
                                   [&](std::string_view piece) { pieces += piece; }),
                  c.fields);
        EXPECT_TRUE(pieces == c.filled) << c.log.substr(0, 40);
        for (std::size_t before :
             {std::size_t{0}, std::size_t{1}, std::size_t{200}, std::size_t{5000}})
            for (std::size_t room : {std::size_t{0}, std::size_t{1}, c.filled.size() - 1,
                                     c.filled.size(), c.filled.size() + 300}) {
                std::string out(before, 'x');
                out.reserve(before + room);
                EXPECT_EQ(fillRecord(unit, names, c.values.values(), c.values.count(), false, out),
                          c.fields);
                EXPECT_TRUE(out == std::string(before, 'x') + c.filled)
                    << c.log.substr(0, 40) << ", " << before << " bytes before, room for " << room;
            }
    }
}

TEST(FillRecord, FieldsSeparatedByLineBreaksAreWrittenWholeWhereverTheRoomEnds) {
    // Records of every length across the room a filled record is gathered in (1 KiB), the
    // new fields separated as the record's own are, by separators of one byte to past a
    // word, before <EOR> and at the end of a record with none.
    const std::string name(40, 'a'), qth(20, 'q');
    const PackedValues values = pack({{0, name}, {1, qth}});
    for (const std::string separator : {"\n", "\r\n", "\t ", "\r\n        "})
        for (const std::string eor : {"<EOR>", ""})
            for (std::size_t notes = 850; notes <= 1040; ++notes) {
                const std::string record = "<CALL:3>A1A" + separator +
                                           "<NOTES:" + std::to_string(notes) + ">" +
                                           std::string(notes, 'n');
                const std::string added = "<NAME:40>" + name + separator + "<QTH:20>" + qth;
                const std::string filled = eor.empty()
                                               ? record + separator + added
                                               : record + separator + added + separator + eor;
                EXPECT_TRUE(fillWith(eor.empty() ? record : record + separator + eor, values,
                                     false) == filled)
                    << notes << " bytes of notes, " << separator.size() << "-byte separator, "
                    << (eor.empty() ? "no <EOR>" : "<EOR>");
            }
}

}  // namespace
}  // namespace adif
