// Output for a program whose exit status must say whether its output was written:
// standard output, or a file the caller opened. Every write is checked, and the first
// failure is kept with its reason.
#ifndef ORLIXCALLBOOK_HOST_OUTPUT_HPP
#define ORLIXCALLBOOK_HOST_OUTPUT_HPP

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace callbookhost {

class Output {
  public:
    // Standard output, in binary mode on Windows when `binary` (raw bytes); buffered in
    // large blocks unless it is a terminal.
    explicit Output(bool binary);
    // A file the caller opened (in binary mode) and closes itself, buffered in large
    // blocks unless it is a terminal; `name` is how messages call it. close() only
    // flushes it.
    Output(std::FILE* stream, std::string name);

    // False once any write has failed; later writes are not attempted.
    bool write(std::string_view bytes);
    bool write(const char* bytes, std::size_t size) { return write(std::string_view(bytes, size)); }

    // Hands what is buffered to the system now when standard output is a terminal, so
    // that a person sees each answer as it comes; a no-op otherwise.
    bool flushIfTerminal();

    // Flushes and closes standard output (flushes a caller's file); false when that or
    // any earlier write failed.
    bool close();

    // Whether the output is a terminal, where a person waits for each piece of it.
    bool terminal() const { return terminal_; }

    bool failed() const { return !error_.empty(); }
    // Why it failed, e.g. "cannot write standard output: No space left on device".
    const std::string& error() const { return error_; }

  private:
    void fail(const char* what, int error);

    std::FILE* stream_;
    std::string name_ = "standard output";
    bool owned_ = true;  // standard output, closed by close()
    bool terminal_ = false;
    bool closed_ = false;
    bool wrote_ = false;
    std::string error_;
};

}  // namespace callbookhost

#endif  // ORLIXCALLBOOK_HOST_OUTPUT_HPP
