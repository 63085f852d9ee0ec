// What the host programs' command lines have in common: exit statuses (from sysexits.h),
// messages on standard error, and output that must be written for the run to succeed.
#ifndef ORLIXCALLBOOK_HOST_CLI_HPP
#define ORLIXCALLBOOK_HOST_CLI_HPP

#include <string>

namespace callbookhost {

constexpr int kExitUsage = 64;
constexpr int kExitUnavailable = 69;
constexpr int kExitSoftware = 70;
constexpr int kExitOsError = 71;
constexpr int kExitIoError = 74;

// "PROGRAM: MESSAGE" on standard error.
void complain(const char* program, const std::string& message);

// A usage error: the message and a one-line hint on standard error. Returns 64.
int usageError(const char* program, const std::string& message);

// Writes `text` to standard output and closes it: 0, or 74 (with a message) when that
// failed.
int printAndExit(const char* program, const std::string& text);

}  // namespace callbookhost

#endif  // ORLIXCALLBOOK_HOST_CLI_HPP
