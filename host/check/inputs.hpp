// The strings a check passes as context and call, kept as a host may keep them: in
// read-only memory, with the bytes just past the NUL no-access, so that a provider that
// writes into them (even to put them back), or reads past their NUL, faults at once. The
// child's fault trap (posix/, win/) asks describeInputFault() whether a fault was one of
// these, to report it as what it is rather than as a crash.
#ifndef ORLIXCALLBOOK_CHECK_INPUTS_HPP
#define ORLIXCALLBOOK_CHECK_INPUTS_HPP

#include <cstddef>
#include <string>

#include "pages.hpp"

namespace callbookcheck {

enum class InputKind { Context, Call };

// "context" or "callsign".
const char* inputName(InputKind kind);

// One string in read-only pages, its NUL the last byte before a no-access page. Registered
// for the fault trap while it lives.
class ReadOnlyText {
  public:
    explicit ReadOnlyText(InputKind kind) : kind_(kind) {}
    ~ReadOnlyText();
    ReadOnlyText(const ReadOnlyText&) = delete;
    ReadOnlyText& operator=(const ReadOnlyText&) = delete;

    // Holds the `length` bytes at `text` and a NUL from now on. False when the system has
    // no room.
    bool set(const char* text, std::size_t length);
    // True when it holds exactly these bytes.
    bool holds(const char* text, std::size_t length) const;
    const char* c_str() const { return at_; }

  private:
    InputKind kind_;
    callbookhost::Pages pages_;
    char* at_ = nullptr;
    std::size_t length_ = 0;
    int region_ = -1;
};

// A read-only copy of the NUL-terminated `text` for this thread, the same copy for the
// same bytes while it is among the last few asked for; null for null. Throws
// std::runtime_error when the system has no room.
const char* readOnlyCopy(InputKind kind, const char* text);

// When `address` lies in a read-only input (a write: reading is allowed) or in the no-access
// page after one (a read past its NUL), writes the child protocol's line for it into `line`
// ("input write callsign 5a58...\n") and returns its length; else 0. Safe in a signal
// handler: it takes no lock and allocates nothing.
std::size_t describeInputFault(const void* address, char* line, std::size_t room);

constexpr std::size_t kInputFaultLineRoom = 160;

}  // namespace callbookcheck

#endif  // ORLIXCALLBOOK_CHECK_INPUTS_HPP
