// An unnamed temporary file that a unit too large for memory is kept in while it is read:
// bytes are appended at its end and read back from anywhere. The file has no name in any
// folder (or is deleted by the system once closed), so that nothing is left behind, even
// when the program is killed.
#ifndef ORLIX_ADIF_SPILL_HPP
#define ORLIX_ADIF_SPILL_HPP

#include <cstddef>
#include <cstdint>
#include <string>

namespace adif::detail {

class SpillFile {
  public:
    SpillFile() = default;
    ~SpillFile();
    SpillFile(const SpillFile&) = delete;
    SpillFile& operator=(const SpillFile&) = delete;

    // Creates the file in the folder of temporary files (TMPDIR, TMP or TEMP, else the
    // system's); false with error() set when it cannot be.
    bool open();
    // Appends `size` bytes; false with error() set on a write error (such as a full disk).
    bool append(const char* bytes, std::size_t size);
    // Reads `size` bytes from `offset` into `into`, all of them within what was appended;
    // false with error() set on a read error.
    bool read(std::uint64_t offset, char* into, std::size_t size);

    std::uint64_t size() const { return size_; }
    // Why the last call failed, e.g. "cannot write a temporary file: No space left on device".
    const std::string& error() const { return error_; }

  private:
    bool fail(const char* what);

#if defined(_WIN32)
    void* handle_ = nullptr;
#else
    int fd_ = -1;
#endif
    std::uint64_t size_ = 0;
    std::string error_;
};

}  // namespace adif::detail

#endif  // ORLIX_ADIF_SPILL_HPP
