// callbook-lookup --adif: fills the station fields of each contact in an ADIF log from
// the loaded module, and writes the log with nothing else changed.
#ifndef ORLIXCALLBOOK_HOST_ADIF_LOG_HPP
#define ORLIXCALLBOOK_HOST_ADIF_LOG_HPP

#include <cstdio>
#include <string>

#include "exit_status.hpp"
#include "module_loader.hpp"
#include "output.hpp"

namespace callbookhost {

struct AdifRun {
    std::string input;   // a path, or "-" for standard input
    std::string output;  // empty: standard output
    bool overwrite = false;
    bool quiet = false;  // errors only: no warnings, no summary line
    std::string context;
    int bufferSize = 256;
    bool bufferSizeGiven = false;  // offered exactly; otherwise grown on "too small"
};

// Reads the ADIF log from `input` (opened in binary mode), asks `lookup` once for each
// distinct callsign and writes the filled log to `out`, which the caller closes. Returns
// the exit status: 0; 2 or 3 when the module refused a lookup (the log is still written
// whole); 65 malformed log; 70 an answer outside 0 to 3; 71 no buffer (or no larger one); 74
// a read or write error.
int fillStream(const char* program, const AdifRun& run, LookupFn lookup, std::FILE* input,
               Output& out);

}  // namespace callbookhost

#endif  // ORLIXCALLBOOK_HOST_ADIF_LOG_HPP
