// Whether a stream is a terminal a person reads: what decides that output goes in blocks
// or a line at a time. On Windows only a console counts; NUL and other character devices,
// which the C runtime's isatty also calls terminals, do not.
#ifndef ORLIXCALLBOOK_HOST_TERMINAL_HPP
#define ORLIXCALLBOOK_HOST_TERMINAL_HPP

#include <cstdio>

namespace callbookhost {

bool isTerminal(std::FILE* stream);

}  // namespace callbookhost

#endif  // ORLIXCALLBOOK_HOST_TERMINAL_HPP
