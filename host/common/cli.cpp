/*
 * Writes the host programs' messages to standard error, directly or gathered into blocks by
 * Messages, and turns usage and output failures into exit statuses. Text still held by a Messages
 * object appears after a later direct complain() unless flush() is called in between.
 */
#include "cli.hpp"

#include <cstdio>

#include "output.hpp"
#include "terminal.hpp"

namespace callbookhost {

void complain(const char* program, const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", program, message.c_str());
}

namespace {
constexpr std::size_t kMessageBlock = 1 << 16;
}

Messages::Messages(const char* program) : program_(program), terminal_(isTerminal(stderr)) {}

void Messages::say(const std::string& message) {
    pending_ += program_;
    pending_ += ": ";
    pending_ += message;
    pending_ += '\n';
    // The size is tested after a whole message is added, so a block may pass 65536 bytes but is
    // not cut within a message.
    if (terminal_ || pending_.size() >= kMessageBlock) flush();
}

void Messages::flush() {
    if (pending_.empty()) return;
    std::fwrite(pending_.data(), 1, pending_.size(), stderr);
    std::fflush(stderr);
    pending_.clear();
}

int usageError(const char* program, const std::string& message) {
    complain(program, message);
    std::fprintf(stderr, "Try '%s --help' for more information.\n", program);
    return kExitUsage;
}

int printAndExit(const char* program, const std::string& text) {
    Output out(false);
    out.write(text);
    if (out.close()) return 0;
    complain(program, out.error());
    return kExitIoError;
}

}  // namespace callbookhost
