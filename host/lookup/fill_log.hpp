// callbook-lookup --adif FILE [--output OUT]: opens the log and where it goes, fills it
// and puts the filled log in place.
#ifndef ORLIXCALLBOOK_HOST_FILL_LOG_HPP
#define ORLIXCALLBOOK_HOST_FILL_LOG_HPP

#include "adif_log.hpp"
#include "module_loader.hpp"

namespace callbookhost {

// Reads the log, asks `lookup` once for each distinct callsign and writes the filled log.
// Returns the exit status: 0; 2 or 3 when the module refused a lookup (the log is still
// written whole); 65 malformed log; 66 log not opened; 70 an answer outside 0 to 3; 71 no
// buffer; 73 the output file not created; 74 a read or write error. With an output file,
// it is replaced only when the status is 0, 2 or 3.
int fillLog(const char* program, const AdifRun& run, LookupFn lookup);

}  // namespace callbookhost

#endif  // ORLIXCALLBOOK_HOST_FILL_LOG_HPP
