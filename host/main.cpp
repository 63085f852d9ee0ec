// callbook-lookup: loads the callbook module at run time, looks one callsign up and shows
// the record it answers with.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include "format.hpp"
#include "module_loader.hpp"
#include "record_reader.hpp"

namespace callbookhost {
namespace {

// Exit statuses beside the lookup's own results 0 to 3 (values from sysexits.h).
constexpr int kExitUsage = 64;
constexpr int kExitUnavailable = 69;
constexpr int kExitSoftware = 70;
// Returned both when the buffer cannot be allocated and when flushing stdout fails.
constexpr int kExitOsError = 71;

constexpr char kUsage[] =
    "usage: callbook-lookup [options] CALLSIGN\n"
    "\n"
    "Loads the callbook module, looks CALLSIGN up and shows the record.\n"
    "\n"
    "options:\n"
    "  --module PATH         module to load (default: the one next to this program)\n"
    "  --bind NAME           how to bind LookupCall: plain (default), or on Windows\n"
    "                        decorated (the ordinal-1 name) or ordinal (ordinal 1)\n"
    "  --context TEXT        context passed to the module (default: callbook-lookup);\n"
    "                        an empty TEXT is passed on as it is\n"
    "  --buffer-size N       size of the buffer offered, any int (default: 256)\n"
    "  --format FORMAT       table (default), json, or raw (the record's bytes)\n"
    "  --help                show this and exit\n"
    "\n"
    "exit status: the lookup's result (0 found, 1 not found, 2 empty context,\n"
    "3 buffer too small); 64 usage error; 69 module not loaded or not bound;\n"
    "70 the module answered something else; 71 the buffer could not be allocated.\n";

enum class Format { Table, Json, Raw };

// The initial values stand for options that are not given. parseOptions() overwrites them from
// left to right, so the last value of a repeated option wins.
struct Options {
    std::string module;
    Binding binding = Binding::Plain;
    std::string context = "callbook-lookup";
    int bufferSize = 256;
    Format format = Format::Table;
    std::string call;
    bool help = false;
};

// Accepts a whole decimal number with an optional sign that fits an int; on false, `value` keeps
// what it had. For example, "2147483648" parses as a long long but exceeds INT_MAX and is refused.
bool parseInt(const char* text, int& value) {
    // strtoll skips leading blanks by itself; this test refuses " 12" and the empty string.
    if (!(*text == '-' || *text == '+' || (*text >= '0' && *text <= '9'))) return false;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old error would
    // otherwise look like a new one.
    errno = 0;
    const long long parsed = std::strtoll(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || parsed < INT_MIN || parsed > INT_MAX)
        return false;
    value = static_cast<int>(parsed);
    return true;
}

// Parses the command line into `options`; returns an error message, empty on success.
std::string parseOptions(int argc, char** argv, Options& options) {
    // Kept apart from options.call because an empty argument counts as a given callsign too.
    bool haveCall = false;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Takes everything after "--" as a callsign, even "-x". Before it, a lone "-" is also a
        // callsign, while "-x" is an unknown option.
        if (optionsEnded || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
            if (!optionsEnded && arg.size() > 1 && arg[0] == '-') return "unknown option " + arg;
            if (haveCall) return "more than one callsign given";
            options.call = arg;
            haveCall = true;
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "--help") {
            // Returns at once, so --help needs no callsign and ignores what follows it. An error
            // in an earlier argument has already returned, leaving help unset.
            options.help = true;
            return {};
        }
        std::string value;
        // Splits at the first '=' only: "--context=a=b" gives the value "a=b", and "--context="
        // gives an empty one without taking the next argument.
        const std::size_t equals = arg.find('=');
        if (equals != std::string::npos) {
            value = arg.substr(equals + 1);
            arg.erase(equals);
        }
        const bool known = arg == "--module" || arg == "--bind" || arg == "--context" ||
                           arg == "--buffer-size" || arg == "--format";
        if (!known) return "unknown option " + arg;
        if (equals == std::string::npos) {
            if (i + 1 >= argc) return arg + " needs a value";
            // The next argument is the value whatever it looks like, even one starting with "--";
            // the increment keeps the loop from reading it again.
            value = argv[++i];
        }

        if (arg == "--module") {
            options.module = value;
        } else if (arg == "--context") {
            options.context = value;
        } else if (arg == "--buffer-size") {
            if (!parseInt(value.c_str(), options.bufferSize))
                return "--buffer-size takes an integer from " + std::to_string(INT_MIN) + " to " +
                       std::to_string(INT_MAX) + ", not '" + value + "'";
        } else if (arg == "--bind") {
            if (value == "plain")
                options.binding = Binding::Plain;
            else if (value == "decorated")
                options.binding = Binding::Decorated;
            else if (value == "ordinal")
                options.binding = Binding::Ordinal;
            else
                return "--bind takes plain, decorated or ordinal, not '" + value + "'";
        } else {
            if (value == "table")
                options.format = Format::Table;
            else if (value == "json")
                options.format = Format::Json;
            else if (value == "raw")
                options.format = Format::Raw;
            else
                return "--format takes table, json or raw, not '" + value + "'";
        }
    }
    if (!haveCall) return "no callsign given";
    return {};
}

// Gives null for a result that is not one of the three known failures, which run() reports as a
// software error instead of passing it on as the exit status.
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

// Goes from options to module, buffer, lookup and output, returning the exit status at the first
// step that fails. Errors go to stderr, so stdout carries only the help or the record.
int run(int argc, char** argv) {
    Options options;
    const std::string usageError = parseOptions(argc, argv, options);
    if (options.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (!usageError.empty()) {
        std::fprintf(stderr, "callbook-lookup: %s\n\n%s", usageError.c_str(), kUsage);
        return kExitUsage;
    }

    // An empty path, given or by default, selects the default module. The object stays in scope
    // until run() returns, so it outlives the call through `lookup`.
    Module module(options.module.empty() ? defaultModulePath() : options.module);
    const LookupFn lookup = module.valid() ? module.bind(options.binding) : nullptr;
    if (lookup == nullptr) {
        std::fprintf(stderr, "callbook-lookup: %s\n", module.error().c_str());
        return kExitUnavailable;
    }

    // The buffer holds what the size promises the module; a size below one still gets a
    // real byte to point at.
    std::vector<char> buffer;
    const std::size_t capacity =
        options.bufferSize > 0 ? static_cast<std::size_t>(options.bufferSize) : 1;
    try {
        // resize() also zeroes the bytes, so any that the module leaves unwritten read as zero.
        buffer.resize(capacity);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "callbook-lookup: cannot allocate a buffer of %d bytes\n",
                     options.bufferSize);
        return kExitOsError;
    }

    // The module gets the size as the user gave it, zero or negative included, not `capacity`;
    // this lets its handling of odd sizes be tried from the command line.
    const int result =
        lookup(options.context.c_str(), options.call.c_str(), buffer.data(), options.bufferSize);
    if (result != LookupFound) {
        const char* reason = failureReason(result);
        if (reason == nullptr) {
            std::fprintf(stderr,
                         "callbook-lookup: %s: the module answered %d, not a lookup result\n",
                         options.call.c_str(), result);
            return kExitSoftware;
        }
        std::fprintf(stderr, "callbook-lookup: %s: %s\n", options.call.c_str(), reason);
        return result;
    }

    // For a size below one the module was promised no room, so the record is read from zero bytes
    // and the spare byte is not counted.
    const std::size_t given = options.bufferSize > 0 ? capacity : 0;
    const Record record = readRecord(buffer.data(), given);
    if (options.format == Format::Raw) {
#if defined(_WIN32)
        // In text mode the Windows runtime would write each 0x0A byte as CR LF and so change the
        // record's bytes.
        _setmode(_fileno(stdout), _O_BINARY);
#endif
        // Includes the terminator when the record has one: a terminated record of length 20 writes
        // 21 bytes.
        const std::size_t bytes = record.terminated ? record.length + 1 : record.length;
        std::fwrite(buffer.data(), 1, bytes, stdout);
    } else {
        const std::string text =
            options.format == Format::Json ? formatJson(record) : formatTable(record);
        std::fputs(text.c_str(), stdout);
    }
    // Output may still sit in the stream's buffer, so a write error such as a full disk may first
    // show here.
    return std::fflush(stdout) == 0 ? LookupFound : kExitOsError;
}

}  // namespace
}  // namespace callbookhost

int main(int argc, char** argv) {
    return callbookhost::run(argc, argv);
}
