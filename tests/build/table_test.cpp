// callbook-build's tables: the records a CSV table or an ADIF log gives, read the way a
// host reads them, and what each refuses and where.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <sys/mman.h>
#endif

#include "OrlixCallBook.h"
#include "adif_stations.hpp"
#include "adif_table.hpp"
#include "csv_table.hpp"
#include "record.hpp"
#include "record_reader.hpp"
#include "station.hpp"
#include "station_table.hpp"

namespace {

using namespace callbookbuild;

// A source that hands out `text` in pieces of `piece` bytes, to show that nothing
// depends on where a block ends.
ByteSource sourceOf(const std::string& text, std::size_t piece = 1 << 20) {
    // The position sits behind a shared pointer, so copies of the closure go on from the same
    // place, and the lambda can advance it without being mutable.
    auto at = std::make_shared<std::size_t>(0);
    return [text, piece, at](char* into, std::size_t size, std::size_t& got) {
        // The smallest of the three wins: the caller's room, the piece size and what is left. A
        // text of 20 bytes in pieces of 8 comes as 8, 8, 4 and then 0, and that 0 with a true
        // result is how the end shows.
        got = std::min({size, piece, text.size() - *at});
        std::memcpy(into, text.data() + *at, got);
        *at += got;
        // True even at the end: false stands for a read error, which a test further down provokes
        // with a source of its own.
        return true;
    };
}

// The outcome of one read in strings of its own. A record here is the raw byte string with its
// field codes, which fieldsOf() takes apart.
struct Read {
    bool ok = false;
    TableReport report;
    std::map<std::string, std::string> records;  // by callsign
    std::vector<std::string> order;              // the callsigns as the entries come
};

// Runs after a refused read too, so a test can look at the report whether or not the table was
// accepted.
Read collect(StationTable& stations, bool ok, TableReport report) {
    Read read;
    read.ok = ok;
    read.report = std::move(report);
    for (const ModuleEntry& entry : stations.entries()) {
        // Copied into owned strings because readCsv() and readAdif() destroy their StationTable
        // when they return.
        read.records[std::string(entry.callsign)] = std::string(entry.record);
        read.order.emplace_back(entry.callsign);
    }
    return read;
}

// Reads `text` through the real CSV reader into a fresh table, so no station carries over between
// calls. A small `piece` moves the block edges; the default hands over a short text in one go.
Read readCsv(const std::string& text, bool ignoreUnknown = false, std::size_t piece = 1 << 20) {
    StationTable stations;
    TableReport report;
    CsvOptions options;
    options.ignoreUnknown = ignoreUnknown;
    const bool ok = readCsvTable(sourceOf(text, piece), options, stations, report);
    return collect(stations, ok, std::move(report));
}

Read readAdif(const std::string& text) {
    StationTable stations;
    TableReport report;
    const bool ok = readAdifTable(sourceOf(text), stations, report);
    return collect(stations, ok, std::move(report));
}

// The text of each field of `record` by code, as a host reads it; the codes must be
// every field in order.
std::map<int, std::string> fieldsOf(const std::string& record) {
    // The size passed counts the NUL that c_str() puts after the record, as a host's buffer size
    // would.
    const callbookhost::Record read = callbookhost::readRecord(record.c_str(), record.size() + 1);
    std::map<int, std::string> fields;
    std::vector<int> codes;
    for (const callbookhost::RecordField& field : read.fields) {
        codes.push_back(field.code);
        fields[field.code] = std::string(field.text);
    }
    // The expected codes come from kRecordFields itself, so this order check runs for each record
    // that a test takes apart, whatever that test is about.
    std::vector<int> expected;
    for (const auto& field : kRecordFields) expected.push_back(field.code);
    EXPECT_EQ(codes, expected) << "fields out of order";
    EXPECT_TRUE(read.leading.empty());
    return fields;
}

// A missing station gives a marker text instead of an exception, so the comparison in the test
// fails with the callsign in its message. A code absent from the record reads as an empty text.
std::string field(const Read& read, const std::string& call, int code) {
    const auto found = read.records.find(call);
    if (found == read.records.end()) return "<no station " + call + ">";
    return fieldsOf(found->second)[code];
}

// The record's bytes for a station with a callsign alone, written out.
TEST(Record, EveryFieldInOrderEmptyOnesAsTwoBytes) {
    // With one column in the table, the other 19 fields must still be present, each as 0x01 and
    // its code. That makes 20 fields of 2 bytes plus the 6 of the callsign: 46.
    const Read read = readCsv("Callsign\nQZ1AAA\n");
    ASSERT_TRUE(read.ok) << read.report.error;
    std::string expected = "\x01\x02QZ1AAA";
    for (int code : {0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,
                     0x10, 0x11, 0x12, 0x13, 0x14, 0xFF}) {
        expected += '\x01';
        expected += static_cast<char>(code);
    }
    EXPECT_EQ(read.records.at("QZ1AAA"), expected);
    EXPECT_EQ(expected.size(), 46u);
}

TEST(Record, ColumnsInAnyOrderGoToTheirFields) {
    // The header runs in exactly the reverse of the record's order, so a reader that filled fields
    // by position would fail. Its 15 columns leave five of the 20 fields without a source: 0x06,
    // 0x0B, 0x0C, 0x13 and 0x14 must come out empty.
    const Read read = readCsv(
        "Remarks,Web page,E-mail,Postal address,Grid locator,Longitude,Latitude,Postal code,City,"
        "Street,Date,Initial,Family name,Given name,Callsign\n"
        "r,w,e,pa,KO31WG,27.850,51.275,61540,c,s 1,19650927,T.,Fam,Giv,QZ7KVM\n");
    ASSERT_TRUE(read.ok) << read.report.error;
    const std::map<int, std::string> fields = fieldsOf(read.records.at("QZ7KVM"));
    const std::map<int, std::string> expected = {
        {0x02, "QZ7KVM"},   {0x03, "Giv"},    {0x04, "Fam"},    {0x05, "T."},     {0x06, ""},
        {0x07, "19650927"}, {0x08, "s 1"},    {0x09, "c"},      {0x0A, "61540"},  {0x0B, ""},
        {0x0C, ""},         {0x0D, "51.275"}, {0x0E, "27.850"}, {0x0F, "KO31WG"}, {0x10, "pa"},
        {0x11, "e"},        {0x12, "w"},      {0x13, ""},       {0x14, ""},       {0xFF, "r"}};
    EXPECT_EQ(fields, expected);
}

TEST(Csv, HeaderNamesIgnoreCaseAndBlanksAndMayBeJsonKeys) {
    // Blanks count for nothing at the ends of a name or within it, and a tab is one of them: both
    // ` CALL SIGN ` and `POSTAL\tCODE` find their columns. `email` works here as `E-mail` does in
    // the test above.
    const Read read = readCsv(
        " CALL SIGN ,givenname,Grid Locator,email,webPage,POSTAL\tCODE\n"
        "QZ1AAA,Ann,KO31WG,a@b.example,b.example/,61540\n");
    ASSERT_TRUE(read.ok) << read.report.error;
    EXPECT_EQ(field(read, "QZ1AAA", CallbookFieldGivenName), "Ann");
    EXPECT_EQ(field(read, "QZ1AAA", CallbookFieldGridLocator), "KO31WG");
    EXPECT_EQ(field(read, "QZ1AAA", CallbookFieldEmail), "a@b.example");
    EXPECT_EQ(field(read, "QZ1AAA", CallbookFieldWebPage), "b.example/");
    EXPECT_EQ(field(read, "QZ1AAA", CallbookFieldPostalCode), "61540");
}

// In a quoted cell a doubled quote stands for one. So the cell of four quotes is an opening quote,
// a doubled one and a closing quote, and its text is a single quote, while two quotes alone are an
// empty text.
TEST(Csv, QuotedFields) {
    struct Case {
        const char* cell;
        const char* text;
    } const cases[] = {
        {"\"Lipno, Upper Town\"", "Lipno, Upper Town"},
        {"\"say \"\"hi\"\"\"", "say \"hi\""},
        {"\"\"\"\"", "\""},
        {"\"\"", ""},
        {"\"two\nlines\"", "two\nlines"},
        {"\"two\r\nlines\"", "two\r\nlines"},
        {"plain", "plain"},
        {"in\"side", "in\"side"},  // a quote inside an unquoted field is a byte like others
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cell);
        const Read read =
            readCsv(std::string("Callsign,City,Remarks\nQZ1AAA,") + c.cell + ",end\n");
        ASSERT_TRUE(read.ok) << read.report.error;
        EXPECT_EQ(field(read, "QZ1AAA", CallbookFieldCity), c.text);
        EXPECT_EQ(field(read, "QZ1AAA", CallbookFieldRemarks), "end");
    }
}

TEST(Csv, CrLfLfAndBlockEdgesGiveTheSameRecords) {
    const std::string lf =
        "Callsign,City,Remarks\nQZ1AAA,\"A, B\",x\nQZ2BBB,\"q\"\"q\",\nQZ3CCC,,\"multi\nline\"\n";
    std::string crlf;
    // Each line feed gets a carriage return before it, the one inside the quotes of QZ3CCC
    // included, so that station's Remarks differ between the two tables by one byte.
    for (char c : lf) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    const Read fromLf = readCsv(lf);
    ASSERT_TRUE(fromLf.ok) << fromLf.report.error;
    ASSERT_EQ(fromLf.records.size(), 3u);
    // The line break inside quotes is data, kept as written.
    EXPECT_EQ(field(fromLf, "QZ3CCC", CallbookFieldRemarks), "multi\nline");
    const Read fromCrLf = readCsv(crlf);
    ASSERT_TRUE(fromCrLf.ok) << fromCrLf.report.error;
    EXPECT_EQ(field(fromCrLf, "QZ3CCC", CallbookFieldRemarks), "multi\r\nline");
    // QZ3CCC is left out, since its quoted line break rightly differs; the other two records must
    // be the same byte for byte.
    for (const char* call : {"QZ1AAA", "QZ2BBB"})
        EXPECT_EQ(fromCrLf.records.at(call), fromLf.records.at(call)) << call;
    // Without a line break after the last row, and read a byte at a time.
    const Read unended = readCsv(lf.substr(0, lf.size() - 1), false, 1);
    // The table now ends right on a closing quote, and pieces of one byte put a block edge inside
    // the doubled quote of QZ2BBB. The reader has to carry its state over from block to block to
    // get the same records.
    ASSERT_TRUE(unended.ok) << unended.report.error;
    EXPECT_EQ(unended.records, fromLf.records);
    // Here the block edge falls between the carriage return and the line feed of each line end.
    const Read crlfBytes = readCsv(crlf, false, 1);
    EXPECT_EQ(crlfBytes.records, fromCrLf.records);
}

TEST(Csv, TrailingCommaIsAnEmptyLastField) {
    // The text stops right after a comma, with no line break, so the end of input has to close
    // both an empty field and the row.
    const Read read = readCsv("Callsign,City,Remarks\nQZ1AAA,Town,");
    ASSERT_TRUE(read.ok) << read.report.error;
    EXPECT_EQ(field(read, "QZ1AAA", CallbookFieldCity), "Town");
    EXPECT_EQ(field(read, "QZ1AAA", CallbookFieldRemarks), "");
}

TEST(Csv, EightBitBytesPassAndAByteOrderMarkIsNoPartOfTheHeader) {
    // The mark is a literal of its own because the C and a of `Callsign` are hex digits and would
    // be drawn into the escape \xBF. The City value ends in bytes that are not valid UTF-8 and
    // must pass unchanged.
    const Read read = readCsv(
        "\xEF\xBB\xBF"
        "Callsign,City\nqz1aaa,Ostrava-P\xC5\x99\xC3\xADvoz \xFF\xE9\n");
    ASSERT_TRUE(read.ok) << read.report.error;
    EXPECT_EQ(field(read, "QZ1AAA", CallbookFieldCity), "Ostrava-P\xC5\x99\xC3\xADvoz \xFF\xE9");
}

TEST(Csv, BlankRowsArePassedOver) {
    // A row whose fields are all empty counts as blank, before the header as well as after it. The
    // last row has three fields under two columns and is still passed over, so blankness is
    // settled before the rule against too many fields applies.
    const Read read = readCsv("\nCallsign,City\r\n\r\nQZ1AAA,A\n,\n\n QZ2BBB ,B\n,,\n");
    ASSERT_TRUE(read.ok) << read.report.error;
    EXPECT_EQ(read.order, (std::vector<std::string>{"QZ1AAA", "QZ2BBB"}));
}

TEST(Csv, ShortRowsLeaveTheirLastFieldsEmpty) {
    // A row may end early as long as it reaches the Callsign column; BadInputSaysWhereAndWhat
    // below has the row that does not.
    const Read read = readCsv("Callsign,City,Remarks\nQZ1AAA,Town\n");
    ASSERT_TRUE(read.ok) << read.report.error;
    EXPECT_EQ(field(read, "QZ1AAA", CallbookFieldCity), "Town");
    EXPECT_EQ(field(read, "QZ1AAA", CallbookFieldRemarks), "");
}

TEST(Csv, UnknownColumnsAreRefusedByNameUnlessIgnored) {
    const std::string table = "Callsign,Phone,City,Notes,Unassigned\nQZ1AAA,555,Town,n,u\n";
    // The refusal names the three unknown columns together, in header order, so one run shows the
    // user what to change, and it points to the option that lets them pass.
    const Read refused = readCsv(table);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.report.errorLine, 1);
    EXPECT_NE(refused.report.error.find("unknown columns: 'Phone', 'Notes', 'Unassigned'"),
              std::string::npos)
        << refused.report.error;
    EXPECT_NE(refused.report.error.find("--ignore-unknown"), std::string::npos);

    const Read ignored = readCsv(table, true);
    ASSERT_TRUE(ignored.ok) << ignored.report.error;
    const std::map<int, std::string> fields = fieldsOf(ignored.records.at("QZ1AAA"));
    // The values of ignored columns (555, n, u) must not land in a neighbouring field, so
    // everything but the callsign and the city has to be empty.
    for (const auto& [code, text] : fields)
        if (code != CallbookFieldCallsign && code != CallbookFieldCity) {
            EXPECT_EQ(text, "") << "field " << code;
        }
    EXPECT_EQ(fields.at(CallbookFieldCity), "Town");
}

TEST(Csv, ACallsignGivenAgainTakesTheLaterRowWithAWarningNamingBothLines) {
    const Read read =
        readCsv("Callsign,City\nQZ1AAA,First\nQZ2BBB,Other\n qz1aaa ,Second\nQZ1AAA,Third\n");
    ASSERT_TRUE(read.ok) << read.report.error;
    EXPECT_EQ(read.records.size(), 2u);
    EXPECT_EQ(field(read, "QZ1AAA", CallbookFieldCity), "Third");
    EXPECT_EQ(field(read, "QZ1AAA", CallbookFieldCallsign), "QZ1AAA");
    ASSERT_EQ(read.report.warnings.size(), 2u);
    EXPECT_EQ(read.report.warnings[0].line, 4);
    EXPECT_EQ(read.report.warnings[0].message,
              "QZ1AAA is given on line 2 too; this row replaces that one");
    EXPECT_EQ(read.report.warnings[1].line, 5);
    EXPECT_EQ(read.report.warnings[1].message,
              "QZ1AAA is given on line 4 too; this row replaces that one");
    // The station keeps its place among the others.
    EXPECT_EQ(read.order, (std::vector<std::string>{"QZ1AAA", "QZ2BBB"}));
}

TEST(Csv, CallsignIsTrimmedAndInUpperCaseOnly) {
    // Blanks are trimmed inside quotes as well as outside. Upper case applies to the letters a to
    // z alone: the byte 0xE4 stays as it is, since its meaning depends on an encoding the reader
    // does not know.
    const Read read = readCsv("Callsign\n\t qz7kvm/p \n\"  dl1ab\xE4 \"\n");
    ASSERT_TRUE(read.ok) << read.report.error;
    EXPECT_EQ(read.order, (std::vector<std::string>{"QZ7KVM/P", "DL1AB\xE4"}));
    EXPECT_TRUE(read.report.warnings.empty());
}

TEST(Csv, BadInputSaysWhereAndWhat) {
    struct Case {
        const char* name;
        std::string table;
        long line;
        const char* says;
    } const cases[] = {
        {"NUL", std::string("Callsign,City\nQZ1AAA,a\0b\n", 25), 2,
         "the City field holds the byte NUL"},
        {"0x01", "Callsign,City\nQZ1AAA,a\x01z\n", 2, "the City field holds the byte 0x01"},
        {"0x01 on a later line of a quoted field",
         "Callsign,Remarks\nQZ1AAA,\"one\r\ntwo\nthree\x01\"\n", 4,
         "the Remarks field holds the byte 0x01"},
        {"0x01 in the callsign", "Callsign\nQZ\x01\n", 2, "the Callsign field holds the byte 0x01"},
        {"empty callsign", "Callsign,City\nQZ1AAA,a\n,b\n", 3, "the callsign is empty"},
        {"blank callsign", "City,Callsign\nb,\" \t \"\n", 2, "the callsign is empty"},
        {"no callsign in the row", "City,Remarks,Callsign\nb,c\n", 2,
         "this row has no callsign: it ends before the Callsign column"},
        {"no callsign column", "City,Remarks\nb,c\n", 1, "the header names no Callsign column"},
        {"column given twice", "Callsign,City, city \nQZ1AAA,a,b\n", 1,
         "columns 2 and 3 both name the City field"},
        {"unclosed quote", "Callsign,City\nQZ1AAA,a\nQZ2BBB,\"b\nQZ3CCC,c\n", 3,
         "the quote that opens this field is never closed"},
        {"more fields than the header", "Callsign,City\nQZ1AAA,a\nQZ2BBB,b,c\n", 3,
         "this row has 3 fields, more than the header's 2 columns"},
        {"text after the closing quote", "Callsign,City\nQZ1AAA,\"a\"b\n", 2,
         "a quoted field goes on after its closing quote"},
        {"empty table", "", 1, "the table is empty: it has no header row"},
        {"header only", "Callsign,City\r\n\r\n", 3, "the table holds no station"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Read read = readCsv(c.table);
        EXPECT_FALSE(read.ok);
        // False here tells a malformed table from a source that failed, the case the next test
        // covers.
        EXPECT_FALSE(read.report.readFailed);
        EXPECT_EQ(read.report.errorLine, c.line);
        // Finding `says` at position 0 is a prefix test, so a message may go on with further
        // advice without breaking the case.
        EXPECT_EQ(read.report.error.rfind(c.says, 0), 0u) << read.report.error;
    }
}

TEST(Csv, AReadErrorIsNotAMalformedTable) {
    StationTable stations;
    TableReport report;
    // The source fails on its first call. The report then carries the flag and no error text, so a
    // caller has to look at readFailed before it prints `error`.
    const bool ok =
        readCsvTable([](char*, std::size_t, std::size_t&) { return false; }, {}, stations, report);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(report.readFailed);
    EXPECT_TRUE(report.error.empty());
}

TEST(StationTableLimits, ARecordMustLeaveRoomInA32BitBufferSize) {
    // bufferSize is an int strictly larger than the record and its NUL.
    EXPECT_EQ(kMaxRecordLength + 1 + 1, static_cast<std::uint64_t>(INT_MAX));
    // The lengths are those of the texts alone; recordLength() adds two bytes for each of the 20
    // fields, empty or not. So 6 + 36 + 40 gives 82.
    std::array<std::uint64_t, kRecordFieldCount> lengths{};
    lengths[0] = 6;
    lengths[kRecordFieldCount - 1] = 36;
    EXPECT_EQ(recordLength(lengths), 82u);
}

#if !defined(_WIN32) && UINTPTR_MAX > 0xFFFFFFFFu
// A field of 2 GiB, viewed in memory that is mapped but never touched: the table refuses
// the record before it writes a byte of it.
TEST(StationTableLimits, ARecordTooLongForA32BitSizeIsRefused) {
    // One byte more than the largest 32-bit int. The mapping is read-only and reserves no swap, so
    // it costs address space and hardly any memory.
    const std::size_t size = std::size_t{1} << 31;
    void* const bytes =
        mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(bytes, MAP_FAILED);
    FieldTexts texts{};
    texts[0] = "QZ1AAA";
    StationTable stations;
    long replaced = -1;
    std::string error;
    // The first length is the smallest that must be refused: 40 bytes of field codes and 6 of
    // callsign make 46, so the record comes to kMaxRecordLength + 1. The second is a field that by
    // itself no longer fits an int, which would show a sum done in 32 bits.
    for (std::size_t length : {std::size_t{kMaxRecordLength} - 46 + 1, size}) {
        texts[kRecordFieldCount - 1] = std::string_view(static_cast<const char*>(bytes), length);
        EXPECT_FALSE(stations.add(texts, 2, replaced, error));
        EXPECT_NE(error.find("longer than a module can hand out (2147483645)"), std::string::npos)
            << error;
    }
    // A refused add must leave no half-made station behind.
    EXPECT_EQ(stations.size(), 0u);
    munmap(bytes, size);
}
#endif

// A log's contacts become one station each callsign, each field from the latest contact
// that has it.
TEST(Adif, TheStationFieldsMapToTheRecord) {
    // The lengths count blanks too: the 8 bytes of CALL are the callsign with a blank at either
    // end, trimmed afterwards. QSO_DATE and COMMENT belong to the contact and not to the station,
    // so 0x07 and 0xFF stay empty. ADDRESS goes whole to 0x10 and is not split into street and
    // city. LAT becomes 51 + 16.5 / 60 = 51.275.
    const Read read = readAdif(
        "Log\n<ADIF_VER:5>3.1.4 <EOH>\n"
        "<CALL:8> qz7kvm <QSO_DATE:8>20240105 <TIME_ON:4>1200 <NAME:17>Tavin Pelmonorsky "
        "<QTH:10>Novoberezk <ADDRESS:20>Lipova 17, Novoberez <GRIDSQUARE:6>KO31WG "
        "<LAT:11>N051 16.500 <LON:11>E027 51.000 <EMAIL:14>tavin@qz.examp <WEB:9>qz.ex/tp/ "
        "<COMMENT:3>tnx <EOR>\n");
    ASSERT_TRUE(read.ok) << read.report.error;
    ASSERT_EQ(read.order, std::vector<std::string>{"QZ7KVM"});
    const std::map<int, std::string> fields = fieldsOf(read.records.at("QZ7KVM"));
    const std::map<int, std::string> expected = {{0x02, "QZ7KVM"},
                                                 {0x03, "Tavin"},
                                                 {0x04, "Pelmonorsky"},
                                                 {0x05, ""},
                                                 {0x06, ""},
                                                 {0x07, ""},
                                                 {0x08, ""},
                                                 {0x09, "Novoberezk"},
                                                 {0x0A, ""},
                                                 {0x0B, ""},
                                                 {0x0C, ""},
                                                 {0x0D, "51.275"},
                                                 {0x0E, "27.850"},
                                                 {0x0F, "KO31WG"},
                                                 {0x10, "Lipova 17, Novoberez"},
                                                 {0x11, "tavin@qz.examp"},
                                                 {0x12, "qz.ex/tp/"},
                                                 {0x13, ""},
                                                 {0x14, ""},
                                                 {0xFF, ""}};
    EXPECT_EQ(fields, expected);
}

TEST(Adif, EachFieldComesFromTheLatestContactThatHasIt) {
    const Read read = readAdif(
        // The latest contact, first in the log: a new QTH, no NAME.
        "<CALL:6>QZ1AAA <QSO_DATE:8>20240301 <TIME_ON:4>0800 <QTH:5>Third <EOR>\n"
        // Older: its NAME counts, its QTH does not; its GRIDSQUARE is empty.
        "<CALL:6>QZ1AAA <QSO_DATE:8>20240201 <TIME_ON:6>235959 <NAME:3>Bob <QTH:6>Second "
        "<GRIDSQUARE:0> <EOR>\n"
        "<call:6>qz1aaa <qso_date:8>20240101 <name:3>Old <gridsquare:4>KO31 <eor>\n"
        // On the same day, 08:00:30 is later than 08:00.
        "<CALL:6>QZ2BBB <QSO_DATE:8>20240301 <TIME_ON:6>080030 <QTH:4>Late <EOR>\n"
        "<CALL:6>QZ2BBB <QSO_DATE:8>20240301 <TIME_ON:4>0800 <QTH:5>Early <EOR>\n"
        // The same moment twice: the later in the log wins.
        "<CALL:6>QZ3CCC <QSO_DATE:8>20240301 <TIME_ON:4>0800 <QTH:5>First <EOR>\n"
        "<CALL:6>QZ3CCC <QSO_DATE:8>20240301 <TIME_ON:4>0800 <QTH:6>Second <EOR>\n"
        // A contact with no date is older than any with one.
        "<CALL:6>QZ4DDD <QSO_DATE:8>19990101 <QTH:5>Dated <EOR>\n"
        "<CALL:6>QZ4DDD <QTH:7>Undated <EOR>\n");
    ASSERT_TRUE(read.ok) << read.report.error;
    // Stations stand in the order in which the log first mentions them, whatever the dates of
    // their contacts.
    EXPECT_EQ(read.order, (std::vector<std::string>{"QZ1AAA", "QZ2BBB", "QZ3CCC", "QZ4DDD"}));
    EXPECT_EQ(field(read, "QZ1AAA", CallbookFieldCity), "Third");
    EXPECT_EQ(field(read, "QZ1AAA", CallbookFieldGivenName), "Bob");
    // The GRIDSQUARE of length 0 in the February contact counts as absent, so the value comes from
    // the oldest contact.
    EXPECT_EQ(field(read, "QZ1AAA", CallbookFieldGridLocator), "KO31");
    EXPECT_EQ(field(read, "QZ2BBB", CallbookFieldCity), "Late");
    EXPECT_EQ(field(read, "QZ3CCC", CallbookFieldCity), "Second");
    EXPECT_EQ(field(read, "QZ4DDD", CallbookFieldCity), "Dated");
    EXPECT_TRUE(read.report.warnings.empty());
}

// Only the last run of blanks divides the name, after the ends are trimmed, so `van der` stays
// with the given name. A single word is a given name, and the family name is empty.
TEST(Adif, NameSplitsAtItsLastBlank) {
    struct Case {
        const char* name;
        const char* given;
        const char* family;
    } const cases[] = {
        {"Tavin Pelmonorsky", "Tavin", "Pelmonorsky"},
        {"Jan van der Berg", "Jan van der", "Berg"},
        {"  Tavin   Pelmonorsky  ", "Tavin", "Pelmonorsky"},
        {"Tavin", "Tavin", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The tag's length is taken from the case itself, so leading and trailing blanks are part
        // of the data and reach the splitting code.
        const Read read = readAdif("<CALL:6>QZ1AAA <NAME:" + std::to_string(std::strlen(c.name)) +
                                   ">" + c.name + " <EOR>");
        ASSERT_TRUE(read.ok) << read.report.error;
        EXPECT_EQ(field(read, "QZ1AAA", CallbookFieldGivenName), c.given);
        EXPECT_EQ(field(read, "QZ1AAA", CallbookFieldFamilyName), c.family);
    }
}

TEST(Adif, LocationsToDecimalDegrees) {
    // Degrees are rounded to thousandths, halves upwards: 0.029 / 60 is 0.00048 and gives 0.000,
    // 0.030 / 60 is 0.0005 and gives 0.001, and 12 degrees 59.999 carries to 13.000. A zero has no
    // minus sign, even from S. The limits apply before rounding, so N090 00.001 is refused though
    // it would round to 90.000. The letter must suit the axis, and the digits must have exactly
    // the form shown.
    struct Case {
        const char* location;
        bool latitude;
        const char* degrees;  // null: refused
    } const cases[] = {
        {"N051 16.500", true, "51.275"},
        {"S033 52.080", true, "-33.868"},
        {"s033 52.080", true, "-33.868"},
        {"W000 30.000", false, "-0.500"},
        {"E180 00.000", false, "180.000"},
        {"W180 00.000", false, "-180.000"},
        {"N090 00.000", true, "90.000"},
        {"S000 00.000", true, "0.000"},
        {"N000 00.029", true, "0.000"},
        {"N000 00.030", true, "0.001"},
        {"N012 59.999", true, "13.000"},
        {" E027 51.000 ", false, "27.850"},
        {"N090 00.001", true, nullptr},
        {"E180 00.001", false, nullptr},
        {"N091 00.000", true, nullptr},
        {"N051 60.000", true, nullptr},
        {"E051 16.500", true, nullptr},
        {"N027 51.000", false, nullptr},
        {"N51 16.500", true, nullptr},
        {"51.275", true, nullptr},
        {"N051 16,500", true, nullptr},
        {"N051 16.5", true, nullptr},
        {"", true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        std::string degrees = "unchanged";
        const bool ok = decimalDegrees(c.location, c.latitude, degrees);
        EXPECT_EQ(ok, c.degrees != nullptr);
        // The text is compared on success alone; what a refusal leaves in `degrees` is not checked
        // here.
        if (ok && c.degrees != nullptr) {
            EXPECT_EQ(degrees, c.degrees);
        }
    }
}

// Every latitude and longitude a record holds, written as callbook-lookup writes it into
// a log, comes back as it was.
TEST(Adif, LocationsComeBackFromWhatTheLookupWrites) {
    for (const bool latitude : {true, false}) {
        // Counting in whole thousandths of a degree keeps floating point out of the test's own
        // side. The round trip can be exact because a thousandth of a degree is 0.060 minutes,
        // which the three decimals of a location hold without rounding.
        const int limit = latitude ? 90000 : 180000;
        for (int thousandths = -limit; thousandths <= limit; ++thousandths) {
            const int whole = std::abs(thousandths);
            // The sign comes from the number itself because the whole degrees can lose it: -500
            // has 0 whole degrees and must read -0.500. Zero gets no sign, as decimalDegrees()
            // writes it.
            std::string decimal = thousandths < 0 ? "-" : "";
            decimal += std::to_string(whole / 1000) + ".";
            // The three decimals are put down digit by digit to keep their leading zeros: 5
            // becomes 0.005.
            decimal += static_cast<char>('0' + whole / 100 % 10);
            decimal += static_cast<char>('0' + whole / 10 % 10);
            decimal += static_cast<char>('0' + whole % 10);
            std::string location, back;
            // ASSERT stops at the first mismatch; with over half a million values, EXPECT could
            // flood the output.
            ASSERT_TRUE(callbookhost::adifLocation(decimal, latitude, location)) << decimal;
            ASSERT_TRUE(decimalDegrees(location, latitude, back)) << location;
            ASSERT_EQ(back, decimal) << location;
        }
    }
}

TEST(Adif, BadInputSaysWhereAndWhat) {
    // A bad value is reported on the line of its own field, not on the line where the contact
    // starts: the second CALL and the bad QSO_DATE give 2, the bad LAT gives 3. A CALL of two
    // blanks counts as empty. The literals with 0x01 are split because the b or A that follows is
    // a hex digit and would join the escape.
    struct Case {
        const char* name;
        std::string log;
        long line;
        const char* says;
    } const cases[] = {
        {"no CALL", "<EOH>\n<CALL:6>QZ1AAA <EOR>\n<NAME:3>Bob <EOR>\n", 3,
         "this contact has no CALL"},
        {"empty CALL", "<CALL:6>QZ1AAA <EOR>\n\n<QTH:1>x\n<CALL:2>   <EOR>\n", 4,
         "the CALL of this contact is empty"},
        {"two CALLs", "<CALL:6>QZ1AAA\n<CALL:6>QZ2BBB <EOR>\n", 2,
         "this contact has a second CALL (the first is on line 1)"},
        {"bad QSO_DATE", "<CALL:6>QZ1AAA\n<QSO_DATE:10>2024-01-05 <EOR>\n", 2,
         "QSO_DATE '2024-01-05' is not a date of eight digits, YYYYMMDD"},
        {"bad TIME_ON", "<CALL:6>QZ1AAA <TIME_ON:5>12:00 <EOR>\n", 1,
         "TIME_ON '12:00' is not a time HHMM or HHMMSS"},
        {"bad LAT", "<CALL:6>QZ1AAA\n\n<LAT:6>51.275 <EOR>\n", 3,
         "LAT '51.275' is not a location of the form N051 16.500"},
        {"bad LON", "<CALL:6>QZ1AAA <LON:11>N027 51.000 <EOR>\n", 1,
         "LON 'N027 51.000' is not a location of the form E027 51.000"},
        {"0x01 in NAME",
         "<CALL:6>QZ1AAA <NAME:3>B\x01"
         "b <EOR>\n",
         1, "the data of NAME holds the byte 0x01"},
        {"NUL in QTH", std::string("<CALL:6>QZ1AAA\n<QTH:3>a\0b <EOR>\n", 30), 2,
         "the data of QTH holds the byte NUL"},
        {"0x01 in CALL",
         "<CALL:6>QZ1A\x01"
         "A <EOR>\n",
         1, "the data of CALL holds the byte 0x01"},
        {"a length past the end", "<CALL:6>QZ1AAA <EOR>\n<CALL:60>QZ2BBB <EOR>\n", 2,
         "the data of CALL (60 bytes) runs past the end of the file"},
        {"no contact", "Header\n<ADIF_VER:5>3.1.4\n<EOH>\n", 3, "the log holds no contact"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Read read = readAdif(c.log);
        EXPECT_FALSE(read.ok);
        EXPECT_EQ(read.report.errorLine, c.line);
        EXPECT_EQ(read.report.error.rfind(c.says, 0), 0u) << read.report.error;
    }
}

// One station a callsign, and no warning: a log has many contacts with each station.
TEST(Adif, ManyContactsOneStation) {
    std::string log = "<EOH>\n";
    for (int i = 0; i < 50; ++i) {
        // Days run from 1 to 28 and then start again, so the dates stay valid and the log holds
        // both repeated dates and a step back in time. Days below 10 get a zero in front, to make
        // the eight digits that QSO_DATE needs.
        const int day = i % 28 + 1;
        log += "<CALL:6>QZ1AAA <QSO_DATE:8>202401" + std::string(day < 10 ? "0" : "") +
               std::to_string(day) + " <NAME:3>Bob <EOR>\n";
    }
    const Read read = readAdif(log);
    ASSERT_TRUE(read.ok) << read.report.error;
    EXPECT_EQ(read.records.size(), 1u);
    EXPECT_TRUE(read.report.warnings.empty());
    EXPECT_EQ(field(read, "QZ1AAA", CallbookFieldGivenName), "Bob");
}

}  // namespace
