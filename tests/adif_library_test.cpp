// The ADIF library: a log read unit by unit on one thread (Reader) and split over threads
// (ParallelReader) must give the same units, kinds, lines, errors and output bytes for
// every read size, every thread count and every place a log is split, whatever its data
// holds; and a record written back with fields put in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "adif/fill.hpp"
#include "adif/parallel.hpp"
#include "adif/reader.hpp"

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
};

// How a log is read: one thread (threads 1 reads with Reader itself), or split in parts
// of `part` bytes over `threads`.
struct Way {
    unsigned threads;
    std::size_t part;
    std::size_t step;
};

std::ostream& operator<<(std::ostream& out, const Way& way) {
    return out << way.threads << " threads, parts of " << way.part << ", reads of " << way.step;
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

ReadLog readAlone(const std::string& log, std::size_t step) {
    Reader reader(from(log, step));
    ReadLog read;
    Unit unit;
    while (reader.next(unit)) read.keep(unit);
    read.error = reader.error();
    read.errorLine = reader.errorLine();
    return read;
}

ReadLog readSplit(const std::string& log, const Way& way, std::string* written = nullptr) {
    ParallelReader reader(from(log, way.step), {way.threads, way.part});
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
        const ReadLog read = way.threads == 1 && way.part == 0 ? readAlone(log, way.step)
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

// Every way of reading a small log: alone with reads of 1, 3 and many bytes; split over
// 2, 3 and 4 threads at every byte (parts of 1 byte and up, the first part ending there).
std::vector<Way> everyWay(std::size_t size) {
    std::vector<Way> ways = {{1, 0, 1}, {1, 0, 3}, {1, 0, 1 << 20}, {1, 1, 7}, {1, 64, 5}};
    for (unsigned threads : {2u, 3u, 4u})
        for (std::size_t part = 1; part <= size + 1; ++part)
            ways.push_back({threads, part, part % 3 == 0 ? 5 : std::size_t{1} << 20});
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

TEST(Unit, LineBreaksAreCountedWhereverTheyStand) {
    // Text of every length up to past 64 bytes, with a line end of each kind at every place
    // (the first and last byte, either side of every 16 bytes), and another near the end.
    for (const char* end : {"\n", "\r", "\r\n"})
        for (std::size_t size = 1; size <= 70; ++size)
            for (std::size_t at = 0; at < size; ++at)
                for (int next : {-1, int{'\n'}, int{'x'}}) {
                    std::string bytes(size, 'x');
                    bytes.replace(at, std::strlen(end), end);
                    bytes.resize(size);
                    if (size > 3 && at + 3 < size) bytes[size - 2] = '\r';
                    EXPECT_EQ(lineBreaks(bytes.data(), bytes.size(), next),
                              breaksOneByOne(bytes, next))
                        << "size " << size << ", at " << at << ", next " << next;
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
    for (unsigned threads : {1u, 2u, 4u}) {
        auto served = std::make_shared<std::size_t>(0);
        ParallelReader reader(from(log, 4096, served), {threads, 16384});
        Keeper keeper;
        keeper.stopAt = 1000;
        EXPECT_FALSE(reader.run(keeper));
        EXPECT_TRUE(reader.stopped());
        EXPECT_EQ(reader.error(), "");
        // The units before the one that stopped, in order, and nothing after them.
        ReadLog before = readAlone(log, 1 << 20);
        before.units.resize(1000);
        const std::string expected = writtenFor(before);
        EXPECT_EQ(keeper.written.substr(0, expected.size()), expected) << threads;
        EXPECT_EQ(keeper.written.size(), expected.size()) << threads;
        // It read no further than a block past the unit that stopped it.
        EXPECT_LT(*served, 1000u * 19 + 4 * 16384 + 4096) << threads;
    }
}

struct ErrorCase {
    const char* log;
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

TEST(AdifReader, AUnitLargerThanTheLimitIsRefusedAtItsStart) {
    // Text with no tag, and a field larger than the limit: neither is held whole.
    const std::string text(kMaxUnit + 10, 'x');
    const std::string field =
        "<EOH>\n\n<NOTES:" + std::to_string(kMaxUnit) + ">" + std::string(kMaxUnit, 'y') + "<EOR>";
    for (const std::string* log : {&text, &field}) {
        const ReadLog read =
            expectSameEveryWay(*log, {{1, 0, 1 << 16}, {2, 1 << 20, 1 << 20}}, "too large");
        EXPECT_EQ(
            read.error,
            "a record of more than 16 MiB (or as much text with no record in it) is not read");
        EXPECT_EQ(read.errorLine, log == &text ? 1 : 3);
    }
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
    const FieldSet set{"NAME", "QTH", "QSL_VIA", "N"};
    EXPECT_EQ(set.find("NAME"), 0);
    EXPECT_EQ(set.find("name"), 0);
    EXPECT_EQ(set.find("Qth"), 1);
    EXPECT_EQ(set.find("qsl_via"), 2);
    EXPECT_EQ(set.find("n"), 3);
    for (const char* other : {"", "NAM", "NAMES", "MAME", "QTX", "QSL_VIX", "0", "P", "n\xC3"})
        EXPECT_EQ(set.find(other), -1) << other;
    EXPECT_EQ(set.name(2), "QSL_VIA");
}

// Fills each record of `log` with NAME and QTH; the filled log.
std::string fillWith(const std::string& log, const std::vector<FillValue>& values, bool overwrite) {
    const FieldSet names{"NAME", "QTH"};
    Reader reader(from(log));
    Unit unit;
    std::string out;
    while (reader.next(unit))
        if (unit.kind != Kind::Record ||
            fillRecord(unit, names, values.data(), values.size(), overwrite, out) == 0)
            out += unit.bytes;
    EXPECT_EQ(reader.error(), "");
    return out;
}

TEST(FillRecord, NewFieldsSeparatedAsTheRecordSeparatesItsOwn) {
    const std::vector<FillValue> values = {{0, "Ada", {}, false}, {1, "Testville", {}, false}};
    struct Case {
        const char* log;
        const char* filled;
    } cases[] = {
        {"<CALL:3>A1A <EOR>", "<CALL:3>A1A <NAME:3>Ada <QTH:9>Testville <EOR>"},
        {"<CALL:3>A1A<BAND:3>20m<EOR>", "<CALL:3>A1A<BAND:3>20m<NAME:3>Ada<QTH:9>Testville<EOR>"},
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
    for (const Case& c : cases) EXPECT_EQ(fillWith(c.log, values, false), c.filled) << c.log;
    EXPECT_EQ(fillWith("<CALL:3>A1A <NAME:2>Jo<EOR>", values, true),
              "<CALL:3>A1A <NAME:3>Ada <QTH:9>Testville<EOR>");
}

TEST(FillRecord, ValuesWrittenAlreadyAreCopiedAsTheyStand) {
    // " <NAME:3>Ada <QTH:9>Testville ", as a cache keeps them.
    const std::string kept = " <NAME:3>Ada <QTH:9>Testville ";
    const std::vector<FillValue> values = {
        {0, std::string_view(kept).substr(9, 3), std::string_view(kept).substr(1, 11), true},
        {1, std::string_view(kept).substr(20, 9), std::string_view(kept).substr(13, 16), true}};
    EXPECT_EQ(fillWith("<CALL:3>A1A <EOR>", values, false),
              "<CALL:3>A1A <NAME:3>Ada <QTH:9>Testville <EOR>");
    EXPECT_EQ(fillWith("<CALL:3>A1A", values, false), "<CALL:3>A1A <NAME:3>Ada <QTH:9>Testville");
    EXPECT_EQ(fillWith("<CALL:3>A1A\n<EOR>", values, false),
              "<CALL:3>A1A\n<NAME:3>Ada\n<QTH:9>Testville\n<EOR>");
}

}  // namespace
}  // namespace adif
