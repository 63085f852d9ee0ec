// Reading an ADIF log one unit at a time, on the caller's thread. The reader holds one
// unit at a time (at most kMaxUnit bytes): memory does not grow with the log.
#ifndef ORLIX_ADIF_READER_HPP
#define ORLIX_ADIF_READER_HPP

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "adif/bytes.hpp"
#include "adif/large_unit.hpp"
#include "adif/unit.hpp"

namespace adif {
namespace detail {
struct NameCache;
template <class T>
class PodList;
}  // namespace detail

// Reads up to `size` bytes into `into`, setting `got` (0 at the end); false on a read
// error (the source knows why).
using Source = std::function<bool(char* into, std::size_t size, std::size_t& got)>;

// The bytes Reader asks its source for at once, unless told otherwise.
constexpr std::size_t kReadBlock = std::size_t{1} << 20;

class Reader {
  public:
    // With a `unitLimit`, a unit that runs past that many bytes is read into a LargeUnit
    // (see large()); with none, one past kMaxUnit is refused as an error. The reader
    // reads from `source` into a buffer of `block` bytes (at least 1), which grows only
    // for a unit larger than it; a small one is for tests that read many small logs.
    explicit Reader(Source source, std::size_t unitLimit = 0, std::size_t block = kReadBlock);
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // The next unit into `unit`, valid until the next call; false at the end of the log,
    // on a read error (readFailed()) or on malformed input (error()).
    bool next(Unit& unit);

    // After next() gave a unit too large to hold, that unit (`unit` is its stand-in),
    // valid until the next call; null after any other unit.
    LargeUnit* large() { return largeNow_ ? large_.get() : nullptr; }

    bool readFailed() const { return readFailed_; }
    // Why a unit too large to hold could not be kept in a temporary file; empty when
    // nothing went wrong there.
    const std::string& systemError() const { return systemError_; }
    // What is wrong with the log, e.g. "the LENGTH of CALL is not a number: 'x'"; empty
    // when nothing is.
    const std::string& error() const { return error_; }
    // The line the error is on.
    long errorLine() const { return errorLine_; }

  private:
    // At least `count` bytes of the unit are in the buffer, or the log has ended.
    void fillTo(std::size_t count);
    // Reads the unit at start_ into large_; false with the reason set when it cannot be.
    bool readLarge(Unit& unit);
    std::size_t available() const { return filled_ - start_; }

    Source source_;
    Bytes buffer_;
    std::unique_ptr<detail::PodList<Field>> fields_;
    std::unique_ptr<detail::NameCache> names_;
    std::size_t unitLimit_ = 0;
    std::unique_ptr<LargeUnit> large_;
    bool largeNow_ = false;
    std::string systemError_;
    std::size_t start_ = 0;   // where the current unit starts in the buffer
    std::size_t filled_ = 0;  // bytes read into the buffer
    bool ended_ = false;
    bool readFailed_ = false;
    bool headerDecided_ = false;
    bool stopped_ = false;
    long line_ = 1;
    std::string error_;
    long errorLine_ = 0;
};

}  // namespace adif

#endif  // ORLIX_ADIF_READER_HPP
