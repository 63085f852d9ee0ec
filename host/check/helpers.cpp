#include "helpers.hpp"

#include <cstring>

#include "record_reader.hpp"
#include "text.hpp"

namespace callbookcheck {

std::string quoted(const std::string& text) {
    if (text.size() <= 40) return "'" + callbookhost::terminalText(text) + "'";
    return "'" + callbookhost::terminalText(text.substr(0, 16)) + "...' (" +
           std::to_string(text.size()) + " bytes)";
}

std::string answered(const std::string& what, int result, int expected) {
    return what + " answered " + std::to_string(result) + ", not " + std::to_string(expected);
}

std::string unknownCall(const Settings& settings) {
    return settings.call + "/X";
}

Known lookUpKnown(Subject& subject) {
    Known known;
    callbookhost::Pages buffer;
    if (!buffer.allocate(kLargeSize)) return known;
    // A NUL, a separator or the record found in the buffer must be the module's own.
    std::memset(buffer.data(), kPatterns[0], kLargeSize);
    const Settings& s = subject.settings();
    subject.step("the known callsign with a buffer of 65536 bytes");
    known.result = subject.call(s.context.c_str(), s.call.c_str(), buffer.data(), kLargeSize);
    const void* nul = std::memchr(buffer.data(), '\0', kLargeSize);
    known.terminated = nul != nullptr;
    if (known.result == LookupFound && known.terminated) {
        known.n = static_cast<int>(static_cast<const char*>(nul) - buffer.data()) + 1;
        known.record.assign(buffer.data(), static_cast<std::size_t>(known.n));
    }
    return known;
}

bool recordCallsign(const char* bytes, std::size_t size, std::string& callsign) {
    const callbookhost::Record record = callbookhost::readRecord(bytes, size);
    if (!record.terminated || !record.leading.empty() || record.fields.empty()) return false;
    int previous = -1;
    bool found = false;
    for (const callbookhost::RecordField& field : record.fields) {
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
    ok_ = pages_.allocate(size + offset + 2 * kGuard);
}

void Watched::fill(unsigned char pattern) {
    pattern_ = pattern;
    std::memset(pages_.data(), pattern, size_ + offset_ + 2 * kGuard);
}

long Watched::firstChanged(std::size_t from, bool& found) const {
    const auto* all = reinterpret_cast<const unsigned char*>(pages_.data());
    const std::size_t start = kGuard + offset_;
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

Budget::Budget(const Settings& settings)
    : end_(std::chrono::steady_clock::now() +
           std::chrono::milliseconds(static_cast<long long>(settings.timeout) * 1000 / 4)) {}

}  // namespace callbookcheck
