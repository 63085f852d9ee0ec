// What the host programs' command lines have in common: messages on standard error, and
// output that must be written for the run to succeed. The exit statuses are in
// exit_status.hpp.
#ifndef ORLIXCALLBOOK_HOST_CLI_HPP
#define ORLIXCALLBOOK_HOST_CLI_HPP

#include <string>

#include "exit_status.hpp"

namespace callbookhost {

// "PROGRAM: MESSAGE" on standard error.
void complain(const char* program, const std::string& message);

// Messages on standard error, written in blocks: a run with thousands to say (a line for
// each callsign not found) makes one write a block, not one a line. A terminal gets each
// line at once. What is held is written by flush() and when the object goes.
class Messages {
  public:
    explicit Messages(const char* program);
    ~Messages() { flush(); }
    Messages(const Messages&) = delete;
    Messages& operator=(const Messages&) = delete;

    // "PROGRAM: MESSAGE".
    void say(const std::string& message);
    void flush();

  private:
    const char* program_;
    std::string pending_;
    bool terminal_;
};

// A usage error: the message and a one-line hint on standard error. Returns 64.
int usageError(const char* program, const std::string& message);

// Writes `text` to standard output and closes it: 0, or 74 (with a message) when that
// failed.
int printAndExit(const char* program, const std::string& text);

}  // namespace callbookhost

#endif  // ORLIXCALLBOOK_HOST_CLI_HPP
