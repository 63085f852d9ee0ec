// What every host may rely on, run against each binding of LookupCall that the test
// program provides: the answers in their fixed order, the buffer left alone on failure,
// the exact record on success, and the same answer for every call from every thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/bindings.hpp"

namespace orlixtest {
namespace {

constexpr unsigned char kSentinel = 0xA5;

// Index of the first byte from `from` on that is not the sentinel, or -1.
long firstChangedByte(const std::vector<unsigned char>& buffer, std::size_t from) {
    for (std::size_t i = from; i < buffer.size(); ++i)
        if (buffer[i] != kSentinel) return static_cast<long>(i);
    return -1;
}

std::string bytesOf(const std::vector<unsigned char>& buffer, std::size_t count) {
    return std::string(buffer.begin(), buffer.begin() + static_cast<long>(count));
}

class LookupContract : public testing::TestWithParam<Binding> {
  protected:
    void SetUp() override { ASSERT_NE(GetParam().fn, nullptr) << "binding could not be made"; }

    LookupFn lookup() const { return GetParam().fn; }

    // The record as returned into a 256-byte buffer, with its NUL.
    std::string fetchRecord() const {
        std::vector<unsigned char> buffer(256, kSentinel);
        EXPECT_EQ(lookup()("ctx", "QZ7KVM", reinterpret_cast<char*>(buffer.data()), 256),
                  LookupFound);
        return bytesOf(buffer, kRecordSize);
    }
};

TEST_P(LookupContract, AnswersEachCaseAndWritesOnlyOnSuccess) {
    const std::string record = expectedRecord();
    std::vector<unsigned char> buffer(kBufferCapacity);
    for (const LookupCase& c : lookupCases()) {
        SCOPED_TRACE(c.name);
        std::fill(buffer.begin(), buffer.end(), kSentinel);
        char* target = c.nullBuffer ? nullptr : reinterpret_cast<char*>(buffer.data());

        EXPECT_EQ(lookup()(c.context, c.call, target, c.bufferSize), c.expected);

        const std::size_t written = c.expected == LookupFound ? record.size() : 0;
        EXPECT_EQ(bytesOf(buffer, written), record.substr(0, written));
        EXPECT_EQ(firstChangedByte(buffer, written), -1) << "byte written outside the record";
    }
}

TEST_P(LookupContract, ReturnsTheBuiltInRecordExactly) {
    const std::string record = fetchRecord();
    EXPECT_EQ(record, expectedRecord());
    EXPECT_EQ(std::strlen(record.c_str()), static_cast<std::size_t>(kRecordLength));
    EXPECT_EQ(record.substr(0, 2), std::string("\x01\x02"));
    EXPECT_EQ(record.substr(record.size() - 11), std::string("Beekeeping") + '\0');
}

TEST_P(LookupContract, RecordSplitsIntoTwentyFieldsInCodeOrder) {
    std::string record = fetchRecord();
    record.pop_back();  // the NUL
    EXPECT_EQ(std::count(record.begin(), record.end(), '\x01'), 20);

    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (std::size_t at; (at = record.find('\x01', start)) != std::string::npos; start = at + 1)
        pieces.push_back(record.substr(start, at - start));
    pieces.push_back(record.substr(start));

    ASSERT_EQ(pieces.size(), 21u);
    EXPECT_EQ(pieces[0], "") << "nothing stands before the first separator";
    const std::vector<ExpectedField>& fields = expectedFields();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::string& piece = pieces[i + 1];
        ASSERT_FALSE(piece.empty()) << "field " << i << " lacks its code";
        EXPECT_EQ(static_cast<unsigned char>(piece[0]), fields[i].code) << "field " << i;
        EXPECT_EQ(piece.substr(1), fields[i].text) << "field " << i;
    }
}

TEST_P(LookupContract, EmptyFieldsAreBareSeparatorCodePairs) {
    const std::string record = fetchRecord();
    EXPECT_NE(record.find("\x01\x06\x01\x07"), std::string::npos);
    EXPECT_NE(record.find("\x01\x0B\x01\x0C\x01\x0D"), std::string::npos);
    EXPECT_NE(record.find("\x01\x13\x01\x14\x01\xFF"), std::string::npos);
    // The one-line address is its own text, not the street field reused.
    EXPECT_NE(record.find("\x01\x08Lipova 17/23\x01"), std::string::npos);
    EXPECT_NE(record.find("\x01\x10Tavin Pelmonorsky, Lipova st. 17/23, Novoberezk\x01"),
              std::string::npos);
}

// Mixed calls, failures in between successes, each answer and the buffer checked:
// how many calls out of `rounds` rounds were answered wrongly.
int wrongAnswers(LookupFn fn, std::size_t bufferSize, int rounds) {
    const std::string record = expectedRecord();
    std::vector<unsigned char> buffer(bufferSize);
    char* target = reinterpret_cast<char*>(buffer.data());
    const int size = static_cast<int>(bufferSize);
    int wrong = 0;
    for (int i = 0; i < rounds; ++i) {
        // A failed call leaves nothing behind for the next.
        std::fill(buffer.begin(), buffer.end(), kSentinel);
        if (fn("", "QZ7KVM", target, size) != LookupNoContext) ++wrong;
        if (fn("ctx", "QZ7KVM", target, kRecordSize) != LookupBufferTooSmall) ++wrong;
        if (fn("ctx", "N0CALL", target, size) != LookupNotFound) ++wrong;
        if (firstChangedByte(buffer, 0) != -1) ++wrong;
        if (fn("ctx", "QZ7KVM", target, size) != LookupFound) ++wrong;
        if (bytesOf(buffer, record.size()) != record) ++wrong;
        if (firstChangedByte(buffer, record.size()) != -1) ++wrong;
    }
    return wrong;
}

TEST_P(LookupContract, RepeatedCallsGiveTheSameAnswer) {
    EXPECT_EQ(wrongAnswers(lookup(), 512, 1000), 0);
}

TEST_P(LookupContract, ThreadsCallingAtOnceEachGetTheSameBytes) {
    const LookupFn fn = lookup();
    std::atomic<int> wrong{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 16; ++t) {
        threads.emplace_back([&, t] {
            while (!go.load()) std::this_thread::yield();
            wrong += wrongAnswers(fn, static_cast<std::size_t>(256 + t), 5000);
        });
    }
    go = true;
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

std::string bindingName(const testing::TestParamInfo<Binding>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Bindings, LookupContract, testing::ValuesIn(bindingsUnderTest()),
                         bindingName);

}  // namespace
}  // namespace orlixtest
