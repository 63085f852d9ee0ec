// callbook-lookup: loads a callbook module at run time, looks each callsign up and shows
// the records it answers with.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include "cli.hpp"
#include "format.hpp"
#include "module_loader.hpp"
#include "output.hpp"
#include "pages.hpp"
#include "record_reader.hpp"
#include "text.hpp"

namespace callbookhost {
namespace {

constexpr char kProgram[] = "callbook-lookup";

constexpr char kUsage[] =
    "usage: callbook-lookup [options] CALLSIGN...\n"
    "\n"
    "Loads the callbook module and looks each CALLSIGN up in turn, showing the records\n"
    "found. A CALLSIGN of - reads callsigns from standard input, one a line.\n"
    "\n"
    "options:\n"
    "  --module PATH      module to load (default: the one next to this program, or\n"
    "                     the installed one); a bare file name means the current folder\n"
    "  --bind NAME        how to bind LookupCall: plain (default), or on Windows\n"
    "                     decorated (the ordinal-1 name) or ordinal (ordinal 1)\n"
    "  --context TEXT     context passed to the module (default: callbook-lookup);\n"
    "                     an empty TEXT is passed on as it is\n"
    "  --buffer-size N    size of the buffer offered, any int (default: 256)\n"
    "  --format FORMAT    table (default); json (one object a line); raw (each\n"
    "                     record's bytes with its NUL)\n"
    "  -h, --help         show this and exit\n"
    "  --version          show the program's version and exit\n"
    "\n"
    "exit status:\n"
    "  0   every callsign was found\n"
    "  1-3 the result of the first lookup that found nothing: 1 not found,\n"
    "      2 empty context, 3 buffer too small\n"
    "  64  usage error\n"
    "  69  module not loaded or LookupCall not bound\n"
    "  70  the module answered something other than 0 to 3\n"
    "  71  the buffer could not be allocated\n"
    "  74  standard input could not be read or standard output written\n";

enum class Format { Table, Json, Raw };

struct Options {
    std::string module;
    bool moduleGiven = false;
    Binding binding = Binding::Plain;
    std::string context = "callbook-lookup";
    int bufferSize = 256;
    Format format = Format::Table;
    std::vector<std::string> calls;  // "-" stands for standard input
    bool help = false;
    bool version = false;
};

bool parseInt(const char* text, int& value) {
    if (!(*text == '-' || *text == '+' || (*text >= '0' && *text <= '9'))) return false;
    char* end = nullptr;
    errno = 0;
    const long long parsed = std::strtoll(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || parsed < INT_MIN || parsed > INT_MAX)
        return false;
    value = static_cast<int>(parsed);
    return true;
}

// Parses the command line into `options`; returns an error message, empty on success.
std::string parseOptions(int argc, char** argv, Options& options) {
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
            options.calls.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "-h") arg = "--help";
        if (arg.compare(0, 2, "--") != 0) return "unknown option " + terminalText(arg);

        std::string value;
        const std::size_t equals = arg.find('=');
        const bool inlineValue = equals != std::string::npos;
        if (inlineValue) {
            value = arg.substr(equals + 1);
            arg.erase(equals);
        }
        if (arg == "--help" || arg == "--version") {
            if (inlineValue) return "option " + arg + " takes no value";
            (arg == "--help" ? options.help : options.version) = true;
            continue;
        }
        const bool known = arg == "--module" || arg == "--bind" || arg == "--context" ||
                           arg == "--buffer-size" || arg == "--format";
        if (!known) return "unknown option " + terminalText(arg);
        if (!inlineValue) {
            if (i + 1 >= argc) return arg + " needs a value";
            value = argv[++i];
        }

        if (arg == "--module") {
            if (value.empty()) return "--module needs a path, not an empty one";
            options.module = value;
            options.moduleGiven = true;
        } else if (arg == "--context") {
            options.context = value;
        } else if (arg == "--buffer-size") {
            if (!parseInt(value.c_str(), options.bufferSize))
                return "--buffer-size takes an integer from " + std::to_string(INT_MIN) + " to " +
                       std::to_string(INT_MAX) + ", not '" + terminalText(value) + "'";
        } else if (arg == "--bind") {
            if (!parseBinding(value, options.binding))
                return "--bind takes plain, decorated or ordinal, not '" + terminalText(value) +
                       "'";
        } else {
            if (value == "table")
                options.format = Format::Table;
            else if (value == "json")
                options.format = Format::Json;
            else if (value == "raw")
                options.format = Format::Raw;
            else
                return "--format takes table, json or raw, not '" + terminalText(value) + "'";
        }
    }
    if (!options.help && !options.version && options.calls.empty()) return "no callsign given";
    return {};
}

const char* failureReason(int result) {
    switch (result) {
        case LookupNotFound:
            return "not found in the callbook";
        case LookupNoContext:
            return "the context is empty";
        case LookupBufferTooSmall:
            return "the buffer is too small for the record";
        default:
            return nullptr;
    }
}

void complain(const std::string& message) {
    callbookhost::complain(kProgram, message);
}

// Standard input, read in large blocks and split into lines at LF; a CR before the LF is
// part of the line ending, and a last line without one still counts.
class LineReader {
  public:
    LineReader() : block_(1 << 16) {
#if defined(_WIN32)
        _setmode(_fileno(stdin), _O_BINARY);
#endif
    }

    // The next line into `line` (reused); false at the end of input or on an error.
    bool next(std::string& line) {
        line.clear();
        for (;;) {
            if (at_ == filled_) {
                filled_ = at_ = 0;
                if (!ended_) {
                    errno = 0;
                    filled_ = std::fread(block_.data(), 1, block_.size(), stdin);
                    if (filled_ < block_.size()) {
                        ended_ = true;
                        if (std::ferror(stdin)) {
                            error_ = std::string("cannot read standard input: ") +
                                     (errno != 0 ? std::strerror(errno) : "read error");
                            return false;
                        }
                    }
                }
                if (filled_ == 0) {
                    if (!pending_) return false;
                    pending_ = false;
                    return true;  // the last line had no line ending
                }
            }
            const char* start = block_.data() + at_;
            const void* lf = std::memchr(start, '\n', filled_ - at_);
            const std::size_t count =
                lf != nullptr ? static_cast<std::size_t>(static_cast<const char*>(lf) - start)
                              : filled_ - at_;
            line.append(start, count);
            at_ += count;
            if (lf != nullptr) {
                ++at_;
                pending_ = false;
                if (!line.empty() && line.back() == '\r') line.pop_back();
                return true;
            }
            pending_ = true;
        }
    }

    const std::string& error() const {
        return error_;
    }

  private:
    std::vector<char> block_;
    std::size_t filled_ = 0;
    std::size_t at_ = 0;
    bool ended_ = false;
    bool pending_ = false;  // bytes of a line without its LF so far
    std::string error_;
};

// Everything one run needs, allocated once and reused for every callsign.
class Lookups {
  public:
    Lookups(const Options& options, LookupFn lookup, Output& out)
        : options_(options), lookup_(lookup), out_(out) {}

    // The buffer the module is offered; false, with a message, when it cannot be had.
    bool allocate() {
        // A size below one still gets a real byte to point at.
        const std::size_t capacity =
            options_.bufferSize > 0 ? static_cast<std::size_t>(options_.bufferSize) : 1;
        if (buffer_.allocate(capacity)) return true;
        complain("cannot allocate a buffer of " + std::to_string(options_.bufferSize) + " bytes");
        return false;
    }

    // Looks `call` up and shows the answer. Returns the lookup's result, or an exit status
    // above 3 that ends the run.
    int lookUp(const std::string& call) {
        if (call.find('\0') != std::string::npos) {
            complain(terminalText(call) + ": a callsign cannot hold a NUL byte");
            return show(call, LookupNotFound, "a callsign cannot hold a NUL byte");
        }
        const int result =
            lookup_(options_.context.c_str(), call.c_str(), buffer_.data(), options_.bufferSize);
        const char* reason = failureReason(result);
        if (result == LookupFound) return show(call, result, nullptr);
        if (reason == nullptr) {
            complain(terminalText(call) + ": the module answered " + std::to_string(result) +
                     ", not a lookup result");
            return kExitSoftware;
        }
        complain(terminalText(call) + ": " + reason);
        return show(call, result, reason);
    }

  private:
    int show(const std::string& call, int result, const char* reason) {
        text_.clear();
        if (result == LookupFound) {
            const std::size_t given =
                options_.bufferSize > 0 ? static_cast<std::size_t>(options_.bufferSize) : 0;
            // The record and its NUL, or all the bytes offered when there is no NUL. Raw
            // output needs no more than that; the other formats read the fields.
            std::size_t used;
            if (options_.format == Format::Raw) {
                const void* nul = std::memchr(buffer_.data(), '\0', given);
                used =
                    nul != nullptr
                        ? static_cast<std::size_t>(static_cast<const char*>(nul) - buffer_.data()) +
                              1
                        : given;
                out_.write(buffer_.data(), used);
            } else {
                readRecord(buffer_.data(), given, record_);
                used = record_.terminated ? record_.length + 1 : record_.length;
                if (options_.format == Format::Json) {
                    formatJson(text_, call, record_);
                } else {
                    if (shown_ > 0) text_ += '\n';
                    formatTable(text_, call, record_);
                }
            }
            // What the module wrote must not show up as the answer to a later lookup.
            std::memset(buffer_.data(), 0, used);
            ++shown_;
        } else if (options_.format == Format::Json) {
            formatJsonFailure(text_, call, result, reason);
        }
        out_.write(text_);
        out_.flushIfTerminal();
        return out_.failed() ? kExitIoError : result;
    }

    const Options& options_;
    LookupFn lookup_;
    Output& out_;
    Pages buffer_;
    Record record_;
    std::string text_;
    int shown_ = 0;
};

int run(int argc, char** argv) {
    Options options;
    const std::string usageError = parseOptions(argc, argv, options);
    if (!usageError.empty()) return callbookhost::usageError(kProgram, usageError);
    if (options.help) return printAndExit(kProgram, kUsage);
    if (options.version)
        return printAndExit(kProgram, std::string(kProgram) + " " + ORLIXCALLBOOK_VERSION + "\n");

    Module module(options.moduleGiven ? options.module : defaultModulePath());
    const LookupFn lookup = module.valid() ? module.bind(options.binding) : nullptr;
    if (lookup == nullptr) {
        complain(module.error());
        return kExitUnavailable;
    }

    Output out(options.format == Format::Raw);
    Lookups lookups(options, lookup, out);
    if (!lookups.allocate()) return kExitOsError;

    int status = LookupFound;
    auto account = [&status](int result) {
        if (result > LookupBufferTooSmall) return false;  // ends the run
        if (status == LookupFound) status = result;
        return true;
    };
    int stopped = 0;
    std::string line;
    for (const std::string& call : options.calls) {
        if (call != "-") {
            const int result = lookups.lookUp(call);
            if (!account(result)) {
                stopped = result;
                break;
            }
            continue;
        }
        LineReader input;
        while (input.next(line)) {
            const int result = lookups.lookUp(line);
            if (!account(result)) {
                stopped = result;
                break;
            }
        }
        if (stopped != 0) break;
        if (!input.error().empty()) {
            complain(input.error());
            stopped = kExitIoError;
            break;
        }
    }
    if (!out.close()) {
        complain(out.error());
        return kExitIoError;
    }
    return stopped != 0 ? stopped : status;
}

}  // namespace
}  // namespace callbookhost

int main(int argc, char** argv) {
    return callbookhost::run(argc, argv);
}
