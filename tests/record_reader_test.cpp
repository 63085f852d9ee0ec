// The host's record reader and its output, on the module's record and on records that a
// provider could get wrong.
#include "record_reader.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "format.hpp"
#include "support/lookup_cases.hpp"
#include "text.hpp"

namespace callbookhost {
namespace {

// Checks that raw record bytes turn into a list of coded fields, and that those fields print as a
// table or as JSON with control bytes escaped. The bytes go to readRecord(), directly or through
// this helper, and the parsed record or the text formatted from it is compared with what is
// expected. The helper passes the string's whole size, so bytes after an embedded NUL reach the
// reader too and it has to stop by itself.
Record read(const std::string& bytes) {
    return readRecord(bytes.data(), bytes.size());
}

TEST(RecordReader, ReadsTheBuiltInRecordFieldByField) {
    const std::string bytes = orlixtest::expectedRecord() + "garbage after the NUL";
    const Record record = read(bytes);
    EXPECT_TRUE(record.terminated);
    EXPECT_EQ(record.length, 233u);
    EXPECT_EQ(record.leading, "");
    const auto& expected = orlixtest::expectedFields();
    ASSERT_EQ(record.fields.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(record.fields[i].code, expected[i].code) << i;
        EXPECT_EQ(record.fields[i].text, expected[i].text) << i;
    }
}

// One input and the parse it must give. A field code of -1 stands for a separator that no code
// byte follows; terminated tells whether a NUL was met within the bytes.
struct MalformedCase {
    const char* name;
    std::string bytes;
    std::string leading;
    std::vector<RecordField> fields;
    bool terminated;
};

TEST(RecordReader, KeepsWithinTheBytesOfMalformedRecords) {
    using namespace std::string_literals;
    // The s suffix keeps embedded NULs, where a plain literal would be cut at the first. In 01 01
    // 02 Q Z the second 01 is a code, so the parse is code 1 with the text 02 Q Z.
    const MalformedCase cases[] = {
        {"no leading separator", "QZ\x01\x03Tavin\0"s, "QZ", {{3, "Tavin"}}, true},
        {"separator as last byte", "\x01\x02QZ\x01"s, "", {{2, "QZ"}, {-1, ""}}, false},
        {"separator as last byte before NUL", "\x01\x02QZ\x01\0"s, "", {{2, "QZ"}, {-1, ""}}, true},
        {"no NUL within the buffer", "\x01\x02QZ7"s, "", {{2, "QZ7"}}, false},
        {"two separators in a row: the second is the code",
         "\x01\x01\x02QZ"s,
         "",
         {{1, "\x02QZ"}},
         false},
        {"code bytes that look like line breaks",
         "\x01\x0A\x01\x0D\x0A"s,
         "",
         {{10, ""}, {13, "\x0A"}},
         false},
        {"unknown code", "\x01\x7Fx\0"s, "", {{0x7F, "x"}}, true},
        {"empty buffer", ""s, "", {}, false},
        {"NUL first", "\0\x01\x02QZ"s, "", {}, true},
    };
    for (const MalformedCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The exact bytes on the heap, so that reading one past them is caught by sanitizers.
        std::unique_ptr<char[]> exact(new char[c.bytes.size() + 1]);
        std::copy(c.bytes.begin(), c.bytes.end(), exact.get());
        // An empty case passes a null pointer with size 0, which the reader must accept.
        const Record record = readRecord(c.bytes.empty() ? nullptr : exact.get(), c.bytes.size());
        EXPECT_EQ(record.leading, c.leading);
        EXPECT_EQ(record.terminated, c.terminated);
        ASSERT_EQ(record.fields.size(), c.fields.size());
        for (std::size_t i = 0; i < c.fields.size(); ++i) {
            EXPECT_EQ(record.fields[i].code, c.fields[i].code) << "field " << i;
            EXPECT_EQ(record.fields[i].text, c.fields[i].text) << "field " << i;
        }
    }
}

std::string table(const std::string& call, const std::string& bytes) {
    std::string out;
    formatTable(out, call, read(bytes));
    return out;
}

TEST(RecordFormat, TableNamesKnownCodesAndShowsOthersInHex) {
    // The 1 is a literal of its own because a hex escape takes in every hex digit that follows it.
    // The record has no NUL, hence the last line of the table.
    EXPECT_EQ(table("Q\x1B"
                    "1",
                    "x\x01\x0FKO31WG\x01\x06\x01\x7F\x1B[2J\x01"),
              "Record of Q\\x1B1\n"
              "Code  Field           Text\n"
              "      (before any field)  x\n"
              "0x0F  Grid locator    KO31WG\n"
              "0x06  Unassigned      (empty)\n"
              "0x7F  (unknown)       \\x1B[2J\n"
              "      (separator, no code)\n"
              "(the record has no terminating NUL within the buffer)\n");
}

TEST(RecordFormat, TerminalTextTellsABackslashFromAnEscapedByte) {
    EXPECT_EQ(terminalText("\\x80"), "\\\\x80");
    EXPECT_EQ(terminalText("\x80"), "\\x80");
    // The explicit length 6 keeps the NUL and what follows it in the string.
    EXPECT_EQ(terminalText(std::string("a\0\x7F\xFF ~", 6)), "a\\x00\\x7F\\xFF ~");
    EXPECT_NE(table("K", "\x01\x10\\x80").find("0x10  Postal address  \\\\x80\n"),
              std::string::npos);
}

TEST(RecordFormat, JsonIsOneLinePerLookupAndEscapesEveryByteThatIsNotPrintableAscii) {
    EXPECT_EQ(jsonString("a\"b\\c\n\t\x01\x7F\xE9"), "\"a\\\"b\\\\c\\n\\t\\u0001\\u007F\\u00E9\"");
    std::string json;
    // The 18 bytes are 8 for the first grid field, 6 for the second and 4 for 01 80 q NUL.
    formatJson(json, "K\n",
               read(std::string("\x01\x0FKO31WG\x01\x0F"
                                "AA00\x01\x80q\0",
                                18)));
    // The line break in the callsign must come out escaped, leaving the closing one as the sole
    // raw line break.
    EXPECT_EQ(json.find('\n'), json.size() - 1) << json;
    EXPECT_EQ(json.rfind("{\"call\": \"K\\n\", \"result\": 0, \"grid\": \"KO31WG\", ", 0), 0u)
        << json;
    EXPECT_EQ(json.find("\"grid\": \"AA00\""), std::string::npos) << "first field of a code wins";
    EXPECT_NE(json.find("{\"code\": 15, \"name\": \"Grid locator\", \"text\": \"AA00\"}"),
              std::string::npos);
    // 0x80 must print as 128, not as the negative number a signed char would give.
    EXPECT_NE(json.find("{\"code\": 128, \"name\": null, \"text\": \"q\"}"), std::string::npos);
    EXPECT_NE(json.find("\"terminated\": true"), std::string::npos);

    std::string failure;
    formatJsonFailure(failure, "N0CALL", 1, "not found in the callbook");
    EXPECT_EQ(failure,
              "{\"call\": \"N0CALL\", \"result\": 1, \"reason\": \"not found in the callbook\"}\n");
}

}  // namespace
}  // namespace callbookhost
