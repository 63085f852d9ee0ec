/*
 * Keeps the strings passed to the module in read-only pages and tells the fault trap which of them
 * a fault address belongs to. readOnlyCopy() serves each thread from its own small ring of
 * ReadOnlyText slots, and set() enters a slot's address range in the shared `regions` table.
 * describeInputFault() scans that table without a lock, so `begin` acts as the switch of an entry:
 * zero hides it while its other fields change.
 */
#include "inputs.hpp"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <stdexcept>

namespace callbookcheck {
namespace {

// The inputs the fault trap knows of. Filled under a lock, read by the trap without one.
struct Region {
    std::atomic<std::uintptr_t> begin{0};     // the first readable byte
    std::atomic<std::uintptr_t> guard{0};     // the first no-access byte
    std::atomic<std::uintptr_t> guardEnd{0};  // past the no-access page
    // Points at the string in its read-only pages, not at a copy of it.
    std::atomic<const char*> text{nullptr};
    std::atomic<int> kind{0};
};
// 256 threads with 2 inputs of 8 copies each need 4096 entries; 64 are spare.
constexpr int kRegions = 256 * 2 * 8 + 64;
static_assert(kRegions > 256 * 2 * 8, "room for the copies of both inputs in 256 threads");
Region regions[kRegions];
// Guarded by `registering`; the fault trap does not look at it.
bool claimed[kRegions];
std::mutex registering;

int claimRegion() {
    std::lock_guard<std::mutex> lock(registering);
    for (int i = 0; i < kRegions; ++i)
        if (!claimed[i]) {
            claimed[i] = true;
            return i;
        }
    // With the table full, the string is still held read-only, but a fault on it is not recognized
    // as an input's.
    return -1;
}

void releaseRegion(int index) {
    if (index < 0) return;
    // Hidden first, and offered to another string only after the entry is cleared.
    regions[index].begin = 0;
    regions[index].guard = 0;
    regions[index].guardEnd = 0;
    std::lock_guard<std::mutex> lock(registering);
    claimed[index] = false;
}

// The last few strings each thread passed, for each input.
constexpr int kCopies = 8;
struct Copies {
    explicit Copies(InputKind kind)
        : slots{ReadOnlyText(kind), ReadOnlyText(kind), ReadOnlyText(kind), ReadOnlyText(kind),
                ReadOnlyText(kind), ReadOnlyText(kind), ReadOnlyText(kind), ReadOnlyText(kind)} {}
    // ReadOnlyText cannot be copied, so each slot is built in place by the constructor's list.
    ReadOnlyText slots[kCopies];
    int next = 0;
};

}  // namespace

const char* inputName(InputKind kind) {
    return kind == InputKind::Context ? "context" : "callsign";
}

ReadOnlyText::~ReadOnlyText() {
    // Runs before the members are destroyed, so the entry is gone before pages_ is.
    releaseRegion(region_);
}

bool ReadOnlyText::set(const char* text, std::size_t length) {
    if (at_ != nullptr && length + 1 <= pages_.size()) {
        if (!pages_.protect(false)) return false;
    } else {
        // The entry is hidden before its pages are replaced.
        if (region_ >= 0) regions[region_].begin = 0;
        at_ = nullptr;
        if (!pages_.allocate(length + 1, true)) return false;
    }
    // Set against the end of the pages, so that the NUL is the last readable byte: a text of 6
    // bytes starts 7 before the end.
    at_ = pages_.end() - length - 1;
    std::memcpy(at_, text, length);
    at_[length] = '\0';
    length_ = length;
    if (!pages_.protect(true)) return false;
    if (region_ < 0) region_ = claimRegion();
    if (region_ >= 0) {
        Region& region = regions[region_];
        // Zero first and the real address last, so that the trap does not pair an old range with a
        // new text.
        region.begin = 0;
        region.text = at_;
        region.kind = static_cast<int>(kind_);
        region.guard = reinterpret_cast<std::uintptr_t>(pages_.end());
        region.guardEnd = reinterpret_cast<std::uintptr_t>(pages_.end() + pages_.pageSize());
        region.begin = reinterpret_cast<std::uintptr_t>(pages_.data());
    }
    return true;
}

bool ReadOnlyText::holds(const char* text, std::size_t length) const {
    return at_ != nullptr && length == length_ && std::memcmp(at_, text, length) == 0;
}

const char* readOnlyCopy(InputKind kind, const char* text) {
    if (text == nullptr) return nullptr;
    thread_local Copies contexts(InputKind::Context), calls(InputKind::Call);
    Copies& copies = kind == InputKind::Context ? contexts : calls;
    const std::size_t length = std::strlen(text);
    for (const ReadOnlyText& slot : copies.slots)
        if (slot.holds(text, length)) return slot.c_str();
    // Slots are reused in turn, whichever was asked for last: a returned pointer survives the next
    // seven new strings of its kind on this thread, and the eighth replaces it.
    ReadOnlyText& slot = copies.slots[copies.next];
    copies.next = (copies.next + 1) % kCopies;
    if (!slot.set(text, length))
        throw std::runtime_error("no memory for a read-only copy of the " +
                                 std::string(inputName(kind)));
    return slot.c_str();
}

std::size_t describeInputFault(const void* address, char* line, std::size_t room) {
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    for (Region& region : regions) {
        const std::uintptr_t begin = region.begin.load();
        if (begin == 0 || at < begin || at >= region.guardEnd.load()) continue;
        // The pages before the guard can be read, so a fault there is taken as a write.
        const bool write = at < region.guard.load();
        const char* kind = inputName(static_cast<InputKind>(region.kind.load()));
        const char* text = region.text.load();
        std::size_t used = 0;
        auto put = [&](const char* piece) {
            while (*piece != '\0' && used + 2 < room) line[used++] = *piece++;
        };
        put("input ");
        put(write ? "write " : "read-past ");
        put(kind);
        put(" ");
        static const char digits[] = "0123456789abcdef";
        // The text's first bytes, as hex: what the step named, but certain.
        for (std::size_t i = 0; text[i] != '\0' && i < 40 && used + 4 < room; ++i) {
            const auto byte = static_cast<unsigned char>(text[i]);
            line[used++] = digits[byte >> 4];
            line[used++] = digits[byte & 0x0F];
        }
        if (text[0] == '\0') put("-");
        // put() and the hex loop both stop short of `room`, which keeps a byte for this newline.
        // No NUL is added; the caller goes by the length returned.
        line[used++] = '\n';
        return used;
    }
    return 0;
}

}  // namespace callbookcheck
