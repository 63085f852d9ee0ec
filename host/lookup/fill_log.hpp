// callbook-lookup --adif FILE [--output OUT]: opens the log and where it goes, fills it
// and puts the filled log in place without ever losing what the log held: OUT is
// replaced only by a complete log, only when FILE and OUT are still as the run found
// them, and never by an empty log.
#ifndef ORLIXCALLBOOK_HOST_FILL_LOG_HPP
#define ORLIXCALLBOOK_HOST_FILL_LOG_HPP

#include <cstdio>
#include <memory>

#include "adif_log.hpp"
#include "file_identity.hpp"
#include "module_loader.hpp"
#include "replacing_file.hpp"

namespace callbookhost {

class LogFill {
  public:
    // `run.output` empty or "-": standard output. `program` begins each message.
    LogFill(const char* program, AdifRun run);
    ~LogFill();
    LogFill(const LogFill&) = delete;
    LogFill& operator=(const LogFill&) = delete;

    // What can be checked before the module is loaded and the log read: opens the log,
    // and OUT or standard output (which it then keeps from what the module prints).
    // Returns 0, or the exit status with a message: 66 the log cannot be opened; 71
    // standard output cannot be set aside; 73 OUT cannot be created or replaced; 74
    // standard output was closed; 75 OUT is locked by another program.
    int prepare();

    // Fills the log with `lookup` and puts it in place. Returns the exit status: 0; 2 or
    // 3 when the module refused a lookup (the log is still written whole); 65 malformed
    // log; 66 an empty log that would replace a non-empty OUT; 70 an answer outside 0 to
    // 3; 71 no buffer; 74 a read or write error; 75 the log or OUT changed while the log
    // was filled. OUT is replaced only when the status is 0, 2 or 3.
    int run(LookupFn lookup);

  private:
    bool unchangedInput() const;

    const char* program_;
    AdifRun run_;
    std::FILE* input_ = nullptr;
    bool ownInput_ = false;
    FileIdentity inputIdentity_;
    std::FILE* standardOutput_ = nullptr;  // the log's own, when it goes to standard output
    std::unique_ptr<ReplacingFile> file_;  // when it goes to OUT
};

}  // namespace callbookhost

#endif  // ORLIXCALLBOOK_HOST_FILL_LOG_HPP
