// The standard streams of a host program: each is a descriptor of its own from the start,
// and standard output can be set aside for the program's own output while a loaded module
// writes to standard error instead.
#ifndef ORLIXCALLBOOK_HOST_STANDARD_STREAMS_HPP
#define ORLIXCALLBOOK_HOST_STANDARD_STREAMS_HPP

#include <cstdio>
#include <string>

namespace callbookhost {

// Opens the null device on each standard stream (descriptors 0, 1 and 2; on Windows, the
// C runtime's and the process's standard handles) that the program was started without,
// so that no file the program opens later becomes one. Opened the other way round (input
// for writing, output for reading), such a stream still fails on use as a closed one
// does. Called first thing in main(); true when all three could be had.
bool guardStandardStreams();

// Whether descriptor `fd` (0, 1 or 2) was closed when guardStandardStreams() ran.
bool standardStreamWasClosed(int fd);

// Gives the program standard output for its own use and points descriptor 1 (and the
// C runtime's stdout) at standard error, or at the null device when `discard`: what a
// loaded module prints goes there rather than into the program's output. Returns the
// stream that writes where standard output went, in binary mode, or null with `error`
// set. Called once, before the module is loaded; the caller closes the stream.
std::FILE* takeStandardOutput(bool discard, std::string& error);

}  // namespace callbookhost

#endif  // ORLIXCALLBOOK_HOST_STANDARD_STREAMS_HPP
