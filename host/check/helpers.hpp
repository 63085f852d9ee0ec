// What several checks share: the record the module gives for the known callsign, buffers
// that show every byte a call changed, near misses of a callsign, and the wording of
// their details.
#ifndef ORLIXCALLBOOK_CHECK_HELPERS_HPP
#define ORLIXCALLBOOK_CHECK_HELPERS_HPP

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "framework.hpp"
#include "pages.hpp"

namespace callbookcheck {

constexpr int kLargeSize = 1 << 16;
// The known callsign's record may be of any size: a buffer answered 3 is doubled up to this.
constexpr int kLargestSize = 1 << 26;
static_assert(kLargestSize > kLargeSize && kLargestSize % kLargeSize == 0, "doubles up to it");
constexpr unsigned char kPatterns[] = {0xA5, 0x5A};

inline Outcome pass(std::string detail) {
    return {Status::Pass, std::move(detail)};
}
inline Outcome fail(std::string detail) {
    return {Status::Fail, std::move(detail)};
}
inline Outcome note(std::string detail) {
    return {Status::Note, std::move(detail)};
}

// A callsign or context for a detail line; a long one by its start and its length.
std::string quoted(const std::string& text);

// "WHAT answered 1, not 0".
std::string answered(const std::string& what, int result, int expected);

// A callsign the module does not know: the one --unknown gave or the run picked.
std::string unknownCall(const Settings& settings);

// The callsigns the run tries, in order, for one the module answers 1 for.
std::vector<std::string> unknownCandidates(const std::string& call);

// The record the module gives for the known callsign, looked up into a buffer of 65536
// bytes, doubled while the module answers 3 (up to kLargestSize); twice, into buffers
// filled with two patterns, so that a byte the module did not write shows.
struct Known {
    int result = -1;
    int size = kLargeSize;  // the buffer the answer came with
    bool terminated = false;
    std::string record;  // with its NUL
    int n = 0;           // the record's length plus its NUL
    // The first byte of the record that the second call left otherwise (-1: none), and
    // what it held then: the fill itself when the module did not write it.
    long unwritten = -1;
    unsigned char secondByte = 0;
    int secondResult = -1;
};
Known lookUpKnown(Subject& subject);

// A buffer size that holds the known record: the one it came with, at least 65536.
inline int roomFor(const Known& known) {
    return known.size;
}

// The text of the callsign field (0x02) of the record at `bytes`, when the record is well
// formed within `size` bytes; false otherwise.
bool recordCallsign(const char* bytes, std::size_t size, std::string& callsign);

// Runs a check that needs LookupCall; fails it when the module cannot be had.
template <Outcome (*body)(Subject&)>
Outcome withLookup(Subject& subject) {
    if (subject.lookup() == nullptr) return fail(subject.loadError());
    return body(subject);
}

// Runs a check that builds on the known callsign's record; skips it when there is none
// (the found check says why).
template <Outcome (*body)(Subject&, const Known&)>
Outcome withRecord(Subject& subject) {
    if (subject.lookup() == nullptr) return fail(subject.loadError());
    const Known known = lookUpKnown(subject);
    if (known.result != LookupFound || !known.terminated || known.unwritten >= 0 ||
        known.secondResult != LookupFound)
        return {Status::Skip,
                "needs a record for " + quoted(subject.settings().call) + " (see the found check)"};
    return body(subject, known);
}

// A buffer of `size` usable bytes at `offset` bytes into page-backed memory, with guard
// bytes before and after it, all filled with a pattern, to see every byte a call changed.
class Watched {
  public:
    Watched(std::size_t size, std::size_t offset = 0);
    bool ok() const { return ok_; }
    char* data() { return pages_.data() + kGuard + offset_; }
    std::size_t size() const { return size_; }
    void fill(unsigned char pattern);
    // The first byte of the buffer at or after `from`, or of the guards, that is not the
    // pattern: its index into the buffer (negative before it); `found` false when none is.
    long firstChanged(std::size_t from, bool& found) const;

    static constexpr std::size_t kGuard = 64;

  private:
    callbookhost::Pages pages_;
    std::size_t size_;
    std::size_t offset_;
    unsigned char pattern_ = 0;
    std::string filled_;  // the whole area as fill() leaves it, to compare with at once
    bool ok_ = false;
};

// "byte 300" or "byte -1 (before the buffer)" or "byte 5000 (past the buffer)".
std::string whichByte(long index, std::size_t size);

// Time left for a check that loops: it stops when this says so, long before the timeout.
class Budget {
  public:
    // A quarter of --timeout, or the `divisor`th part of it.
    explicit Budget(const Settings& settings, int divisor = 4);
    bool over() const { return std::chrono::steady_clock::now() >= end_; }

  private:
    std::chrono::steady_clock::time_point end_;
};

}  // namespace callbookcheck

#endif  // ORLIXCALLBOOK_CHECK_HELPERS_HPP
