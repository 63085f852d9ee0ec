/*
 * Runs one lookup at a time through the module's function, on a buffer kept from lookup to lookup.
 * ask() first wipes what the last record left, then calls the module until it gets a final answer,
 * enlarging the buffer where that is allowed. A found record is parsed only when record() or
 * stationValues() wants it. allocate() has to succeed before the first ask().
 */
#include "asker.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#include "cli.hpp"

namespace callbookhost {
namespace {

std::uint64_t hashOf(std::string_view call) {
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (const char c : call) {
        // The cast keeps bytes above 0x7F from being sign-extended where char is signed, which
        // would change the hash.
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

}  // namespace

Asker::Asker(LookupFn lookup, Settings settings, Say say)
    : lookup_(lookup), settings_(std::move(settings)), say_(std::move(say)) {}

Asker::~Asker() {
    scrub();
}

bool Asker::allocate() {
    return offer(settings_.bufferSize);
}

// Sets size_ only on success. ask() has scrubbed by the time it grows the buffer, so found_ never
// views the one replaced.
bool Asker::offer(int size) {
    // A size below one still gets a real byte to point at.
    const std::size_t capacity = size > 0 ? static_cast<std::size_t>(size) : 1;
    if (buffer_.allocate(capacity)) {
        size_ = size;
        return true;
    }
    say_("cannot allocate a buffer of " + std::to_string(size) + " bytes");
    return false;
}

void Asker::scrub() {
    // What the module wrote must not show up as the answer to a later lookup.
    if (!found_.empty()) std::memset(buffer_.data(), 0, found_.size());
    found_ = {};
    recordRead_ = false;
}

int Asker::ask(const std::string& call, const Where& where) {
    scrub();
    for (;;) {
        const int result = lookup_(settings_.context.c_str(), call.c_str(), buffer_.data(), size_);
        if (result == LookupFound) {
            const std::size_t given = size_ > 0 ? static_cast<std::size_t>(size_) : 0;
            const void* nul = std::memchr(buffer_.data(), '\0', given);
            // The NUL counts as used, so scrub() clears it too: a 40-byte record gives 41.
            const std::size_t used =
                nul != nullptr
                    ? static_cast<std::size_t>(static_cast<const char*>(nul) - buffer_.data()) + 1
                    : given;
            found_ = std::string_view(buffer_.data(), used);
            return result;
        }
        if (result == LookupBufferTooSmall && !settings_.bufferSizeGiven &&
            size_ < kLargestBuffer) {
            if (!growthSaid_ && !settings_.quiet)
                say_(where() + ": the buffer of " + std::to_string(size_) +
                     " bytes is too small for the record; asking again with larger ones, up "
                     "to " +
                     std::to_string(kLargestBuffer) + " bytes");
            growthSaid_ = true;
            // Doubles up to the limit: 256, 512 and so on to 1048576, while 600000 goes straight
            // there. The larger size stays for later lookups; at the limit, "too small" is
            // returned as the result.
            const int larger = size_ > kLargestBuffer / 2 ? kLargestBuffer : size_ * 2;
            if (!offer(larger)) return kExitOsError;
            continue;
        }
        if (reason(result) == nullptr) {
            say_(where() + ": the module answered " + std::to_string(result) +
                 ", not a lookup result");
            return kExitSoftware;
        }
        return result;
    }
}

const Record& Asker::record() {
    if (!recordRead_) readRecord(found_.data(), found_.size(), record_);
    recordRead_ = true;
    return record_;
}

void Asker::stationValues(std::vector<StationValue>& values, std::string_view call,
                          const Where& where, const char* verb) {
    // Qualified because the member of the same name hides the free function.
    callbookhost::stationValues(record(), values, problems_);
    if (!problems_.empty()) warn(call, where, describeProblems(problems_, verb));
}

void Asker::warn(std::string_view call, const Where& where, const std::string& text) {
    ++warnings_;
    if (settings_.quiet) return;
    // Emptied before the insert, so the set never exceeds kWarnedLimit. Only hashes are kept:
    // callsigns sharing one count as the same.
    if (warned_.size() >= kWarnedLimit) warned_.clear();
    if (warned_.insert(hashOf(call))) say_(where() + ": " + text);
}

const char* Asker::reason(int result) {
    switch (result) {
        case LookupNotFound:
            return "not found in the callbook";
        case LookupNoContext:
            return "the context is empty";
        case LookupBufferTooSmall:
            return "the buffer is too small for the record";
        default:
            return nullptr;
    }
}

}  // namespace callbookhost
