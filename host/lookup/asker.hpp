// Asking the loaded module for a callsign, the one way every mode of callbook-lookup does
// it: the buffer offered (grown on "too small" unless the user chose its size), the
// record found read from it and cleared before the next lookup, the station fields with
// their problems told once per callsign, and the words for each result.
#ifndef ORLIXCALLBOOK_HOST_ASKER_HPP
#define ORLIXCALLBOOK_HOST_ASKER_HPP

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "hash_set.hpp"
#include "module_loader.hpp"
#include "pages.hpp"
#include "record_reader.hpp"
#include "station.hpp"

namespace callbookhost {

class Asker {
  public:
    // The buffer offered when the user names no size, and the most it grows to.
    static constexpr int kDefaultBufferSize = 256;
    static constexpr int kLargestBuffer = 1 << 20;
    static_assert(kDefaultBufferSize > 0 && kDefaultBufferSize <= kLargestBuffer,
                  "the default buffer can grow to the largest");
    // Past this many callsigns warned about (a set of 1 MiB), the list starts again:
    // memory stays bounded, and a callsign may then be warned about a second time.
    static constexpr std::size_t kWarnedLimit = 1u << 16;

    struct Settings {
        std::string context;
        int bufferSize = kDefaultBufferSize;
        bool bufferSizeGiven = false;  // offered exactly as given, never grown
        bool quiet = false;            // notices and warnings are not said; errors are
    };

    // How a message reaches the user (the program's name is put before it).
    using Say = std::function<void(const std::string& message)>;
    // What a message is about, e.g. "log.adi:12: DL1ABC"; put together only for one.
    using Where = std::function<std::string()>;

    Asker(LookupFn lookup, Settings settings, Say say);
    ~Asker();
    Asker(const Asker&) = delete;
    Asker& operator=(const Asker&) = delete;

    // The first buffer; false, having said why, when it cannot be had (exit status 71).
    bool allocate();

    // Asks the module for `call` (which holds no NUL). Returns LookupFound, with the record
    // in bytes() and record() until the next ask; LookupNotFound, LookupNoContext or
    // LookupBufferTooSmall, after asking again with twice the buffer, up to
    // kLargestBuffer, when its size was not given (said once a run); kExitSoftware, having
    // said so, for an answer outside the results; kExitOsError, having said so, when a
    // larger buffer cannot be had.
    int ask(const std::string& call, const Where& where);

    // The record found: its bytes and its NUL, or every byte offered when there is none.
    std::string_view bytes() const { return found_; }
    // The same read into fields.
    const Record& record();

    // The station fields of the record found into `values`; why any are left out is a
    // warning "WHERE: REASON; FIELDS VERB" (e.g. VERB "not filled").
    void stationValues(std::vector<StationValue>& values, std::string_view call, const Where& where,
                       const char* verb);

    // Says "WHERE: TEXT" as a warning: not when quiet, and for each callsign only the
    // first time (the count still grows).
    void warn(std::string_view call, const Where& where, const std::string& text);

    // Counts a warning that the caller says itself, once for its callsign.
    void countWarning() { ++warnings_; }

    // The warnings of the run, shown or not.
    unsigned long warnings() const { return warnings_; }

    // The words for a result that found nothing: "not found in the callbook", ...; null
    // for LookupFound and for answers outside the results.
    static const char* reason(int result);

  private:
    bool offer(int size);
    void scrub();

    LookupFn lookup_;
    Settings settings_;
    Say say_;
    Pages buffer_;
    int size_ = 0;  // what the module is told the buffer holds
    std::string_view found_;
    Record record_;
    bool recordRead_ = false;
    bool growthSaid_ = false;
    std::vector<StationProblem> problems_;
    HashSet warned_;  // callsigns warned about, by hash
    unsigned long warnings_ = 0;
};

}  // namespace callbookhost

#endif  // ORLIXCALLBOOK_HOST_ASKER_HPP
