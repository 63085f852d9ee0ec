// How many processors callbook-lookup may run on, for the threads it reads a log with.
#ifndef ORLIXCALLBOOK_HOST_CORES_HPP
#define ORLIXCALLBOOK_HOST_CORES_HPP

namespace callbookhost {

// The processors this process may be scheduled on (its affinity, not the machine's
// count); at least 1.
unsigned usableCores();

}  // namespace callbookhost

#endif  // ORLIXCALLBOOK_HOST_CORES_HPP
