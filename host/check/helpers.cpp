/*
 * Fetches the known callsign's record from the module and supplies the buffers, near-miss
 * callsigns and wording that checks build on. lookUpKnown() grows its buffer until the record
 * fits, keeps a copy, then repeats the call over another fill, so that a differing byte shows.
 * Watched does the like around a single call: ok() first, then fill(), the call, and
 * firstChanged(), which compares with the pattern of the last fill().
 */
#include "helpers.hpp"

#include <cstring>

#include "record_reader.hpp"
#include "text.hpp"

namespace callbookcheck {

std::string quoted(const std::string& text) {
    // Length is judged and cut in raw bytes, before terminalText(): 40 bytes are shown whole, 41
    // as the first 16 and "(41 bytes)".
    if (text.size() <= 40) return "'" + callbookhost::terminalText(text) + "'";
    return "'" + callbookhost::terminalText(text.substr(0, 16)) + "...' (" +
           std::to_string(text.size()) + " bytes)";
}

std::string answered(const std::string& what, int result, int expected) {
    return what + " answered " + std::to_string(result) + ", not " + std::to_string(expected);
}

std::string unknownCall(const Settings& settings) {
    return settings.unknown.empty() ? unknownCandidates(settings.call)[0] : settings.unknown;
}

std::vector<std::string> unknownCandidates(const std::string& call) {
    std::string changed = call.empty() ? "Q" : call;
    // The last character must really change: QZ7KVM becomes QZ7KVQ, while a call ending in Q ends
    // in Z instead. An empty call was made "Q" above so that back() has a character.
    changed.back() = changed.back() == 'Q' ? 'Z' : 'Q';
    return {call + "/X", call + "/QX", changed, "X" + call, "ZZ0ZZZ", "QQ9QQQ/QQ"};
}

Known lookUpKnown(Subject& subject) {
    Known known;
    callbookhost::Pages buffer;
    const Settings& s = subject.settings();
    // Ends by break or by a failed allocation. From 65536 it doubles at most ten times, to
    // 67108864, so `size` stays well within int.
    for (int size = kLargeSize;; size *= 2) {
        // On the first pass this returns result -1, on a later one the "too small" answer of the
        // pass before; neither counts as found.
        if (!buffer.allocate(static_cast<std::size_t>(size))) return known;
        // A NUL, a separator or the record found in the buffer must be the module's own.
        std::memset(buffer.data(), kPatterns[0], static_cast<std::size_t>(size));
        subject.step("the known callsign with a buffer of " + std::to_string(size) + " bytes");
        known.size = size;
        known.result = subject.call(s.context.c_str(), s.call.c_str(), buffer.data(), size);
        if (known.result != LookupBufferTooSmall || size >= kLargestSize) break;
    }
    const auto size = static_cast<std::size_t>(known.size);
    const void* nul = std::memchr(buffer.data(), '\0', size);
    known.terminated = nul != nullptr;
    if (known.result != LookupFound || !known.terminated) return known;
    known.n = static_cast<int>(static_cast<const char*>(nul) - buffer.data()) + 1;
    // Copied before the refill below overwrites the buffer. A NUL at index 5 gives n = 6 and a
    // record of six bytes.
    known.record.assign(buffer.data(), static_cast<std::size_t>(known.n));
    // The same call into the other pattern: a byte of the record that follows the fill
    // was never written.
    std::memset(buffer.data(), kPatterns[1], size);
    subject.step("the known callsign again, into a buffer of another fill");
    known.secondResult = subject.call(s.context.c_str(), s.call.c_str(), buffer.data(), known.size);
    for (std::size_t i = 0; i < known.record.size(); ++i)
        if (buffer.data()[i] != known.record[i]) {
            known.unwritten = static_cast<long>(i);
            known.secondByte = static_cast<unsigned char>(buffer.data()[i]);
            break;
        }
    return known;
}

// `callsign` may already be assigned when a later field breaks the order, so it counts only when
// the result is true.
bool recordCallsign(const char* bytes, std::size_t size, std::string& callsign) {
    const callbookhost::Record record = callbookhost::readRecord(bytes, size);
    if (!record.terminated || !record.leading.empty() || record.fields.empty()) return false;
    int previous = -1;
    bool found = false;
    for (const callbookhost::RecordField& field : record.fields) {
        // Codes must strictly rise, so a repeated field is refused as well as one out of order.
        if (field.code <= previous || field.code == CallbookFieldSeparator) return false;
        previous = field.code;
        if (field.code == CallbookFieldCallsign) {
            callsign.assign(field.text.begin(), field.text.end());
            found = true;
        }
    }
    return found;
}

Watched::Watched(std::size_t size, std::size_t offset) : size_(size), offset_(offset) {
    // With size 100 and offset 3 the area is 231 bytes: 3 skipped, guard 3 to 66, buffer 67 to
    // 166, guard 167 to 230.
    ok_ = pages_.allocate(size + offset + 2 * kGuard);
}

void Watched::fill(unsigned char pattern) {
    const std::size_t whole = size_ + offset_ + 2 * kGuard;
    // The comparison copy is rebuilt for the first fill or a new pattern only; the area itself is
    // refilled on each call.
    if (pattern != pattern_ || filled_.size() != whole)
        filled_.assign(whole, static_cast<char>(pattern));
    pattern_ = pattern;
    std::memset(pages_.data(), pattern, whole);
}

// The front guard is checked whatever `from` is. `from` must not exceed size_ + kGuard, or the
// length compared below wraps around.
long Watched::firstChanged(std::size_t from, bool& found) const {
    const auto* all = reinterpret_cast<const unsigned char*>(pages_.data());
    const std::size_t start = kGuard + offset_;
    found = false;
    // Most calls change nothing they must not: two comparisons say so.
    if (std::memcmp(all + offset_, filled_.data(), kGuard) == 0 &&
        std::memcmp(all + start + from, filled_.data(), size_ + kGuard - from) == 0)
        return 0;
    found = true;
    for (std::size_t i = offset_; i < start; ++i)
        if (all[i] != pattern_) return static_cast<long>(i) - static_cast<long>(start);
    for (std::size_t i = start + from; i < start + size_ + kGuard; ++i)
        if (all[i] != pattern_) return static_cast<long>(i - start);
    found = false;
    return 0;
}

std::string whichByte(long index, std::size_t size) {
    std::string text = "byte " + std::to_string(index);
    if (index < 0) text += " (before the buffer)";
    if (index >= 0 && static_cast<std::size_t>(index) >= size) text += " (past the buffer)";
    return text;
}

Budget::Budget(const Settings& settings, int divisor)
    : end_(std::chrono::steady_clock::now() +
           std::chrono::milliseconds(static_cast<long long>(settings.timeout) * 1000 / divisor)) {}

}  // namespace callbookcheck
