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

#include "adif_log.hpp"
#include "cli.hpp"
#include "format.hpp"
#include "module_loader.hpp"
#include "options.hpp"
#include "output.hpp"
#include "pages.hpp"
#include "record_reader.hpp"
#include "station.hpp"
#include "text.hpp"

namespace callbookhost {
namespace {

constexpr char kProgram[] = "callbook-lookup";

enum OptionId {
    kModule,
    kBind,
    kContext,
    kBufferSize,
    kFormat,
    kAdif,
    kOutput,
    kOverwrite,
    kQuiet,
    kHelp,
    kVersion
};

const std::vector<OptionEntry> kOptionTable = {
    {kModule, "--module", 0, "PATH",
     "module to load (default: the one next to this program, or\n"
     "the installed one); a bare file name means the current folder"},
    {kBind, "--bind", 0, "NAME",
     "how to bind LookupCall: plain (default), or on Windows\n"
     "decorated (the ordinal-1 name) or ordinal (ordinal 1)"},
    {kContext, "--context", 0, "TEXT",
     "context passed to the module (default: callbook-lookup);\n"
     "an empty TEXT is passed on as it is"},
    {kBufferSize, "--buffer-size", 0, "N", "size of the buffer offered, any int (default: 256)"},
    {kFormat, "--format", 0, "FORMAT",
     "table (default); json (one object a line); raw (each\n"
     "record's bytes with its NUL); adif (an ADIF log of the\n"
     "records found)"},
    {kAdif, "--adif", 0, "FILE",
     "fill the station fields of each contact in the ADIF log\n"
     "FILE (- for standard input) and write the log"},
    {kOutput, "--output", 0, "OUT",
     "with --adif: write the log to OUT instead of standard\n"
     "output, replacing OUT only when the run succeeds (OUT may\n"
     "be FILE itself)"},
    {kOverwrite, "--overwrite", 0, nullptr,
     "with --adif: replace station fields a contact already has"},
    {kQuiet, "--quiet", 'q', nullptr,
     "no line on standard error for a callsign not found, and\n"
     "no summary after --adif"},
    {kHelp, "--help", 'h', nullptr, "show this and exit"},
    {kVersion, "--version", 0, nullptr, "show the program's version and exit"},
};

const std::string kUsage =
    "usage: callbook-lookup [options] CALLSIGN...\n"
    "       callbook-lookup [options] --adif FILE [--output OUT]\n"
    "\n"
    "Loads the callbook module and looks each CALLSIGN up in turn, showing the records\n"
    "found. A CALLSIGN of - reads callsigns from standard input, one a line.\n"
    "With --adif, fills each contact's NAME, QTH, ADDRESS, GRIDSQUARE, LAT, LON, EMAIL\n"
    "and WEB from the record of its CALL, where the contact lacks them or has them\n"
    "empty, and changes nothing else in the log.\n"
    "\n"
    "options:\n" +
    optionsHelp(kOptionTable) +
    "\n"
    "exit status:\n"
    "  0   every callsign was found; with --adif, the log was written\n"
    "  1-3 the result of the first lookup that found nothing: 1 not found,\n"
    "      2 empty context, 3 buffer too small (with --adif, 2 or 3: the log\n"
    "      was written, those contacts unfilled)\n"
    "  64  usage error\n"
    "  65  the ADIF log is malformed, or is an XML log\n"
    "  66  the ADIF log cannot be opened\n"
    "  69  module not loaded or LookupCall not bound\n"
    "  70  the module answered something other than 0 to 3\n"
    "  71  the buffer could not be allocated\n"
    "  73  OUT cannot be created\n"
    "  74  input could not be read or output written\n";

enum class Format { Table, Json, Raw, Adif };

struct Options {
    std::string module;
    bool moduleGiven = false;
    Binding binding = Binding::Plain;
    std::string context = "callbook-lookup";
    int bufferSize = 256;
    Format format = Format::Table;
    bool formatGiven = false;
    std::vector<std::string> calls;  // "-" stands for standard input
    std::string adif;                // the log to fill, when given
    bool adifGiven = false;
    std::string output;
    bool outputGiven = false;
    bool overwrite = false;
    bool quiet = false;
    bool help = false;
    bool version = false;
};

// Parses the command line into `options`; returns an error message, empty on success.
std::string parseOptions(int argc, char** argv, Options& options) {
    CommandLine line;
    std::string error = parseCommandLine(argc, argv, kOptionTable, line);
    if (!error.empty()) return error;
    options.calls = line.operands;
    for (const ParsedOption& option : line.options) {
        const std::string& value = option.value;
        switch (option.entry->id) {
            case kModule:
                if (value.empty()) return "--module needs a path, not an empty one";
                options.module = value;
                options.moduleGiven = true;
                break;
            case kBind:
                if (!parseBinding(value, options.binding))
                    return "--bind takes plain, decorated or ordinal, not '" + terminalText(value) +
                           "'";
                break;
            case kContext:
                options.context = value;
                break;
            case kBufferSize:
                if (!parseInt(value, INT_MIN, INT_MAX, options.bufferSize))
                    return "--buffer-size takes an integer from " + std::to_string(INT_MIN) +
                           " to " + std::to_string(INT_MAX) + ", not '" + terminalText(value) + "'";
                break;
            case kFormat:
                options.formatGiven = true;
                if (value == "table")
                    options.format = Format::Table;
                else if (value == "json")
                    options.format = Format::Json;
                else if (value == "raw")
                    options.format = Format::Raw;
                else if (value == "adif")
                    options.format = Format::Adif;
                else
                    return "--format takes table, json, raw or adif, not '" + terminalText(value) +
                           "'";
                break;
            case kAdif:
                if (value.empty()) return "--adif needs a file, not an empty name";
                options.adif = value;
                options.adifGiven = true;
                break;
            case kOutput:
                if (value.empty()) return "--output needs a file, not an empty name";
                options.output = value;
                options.outputGiven = true;
                break;
            case kOverwrite:
                options.overwrite = true;
                break;
            case kQuiet:
                options.quiet = true;
                break;
            case kHelp:
                options.help = true;
                break;
            case kVersion:
                options.version = true;
                break;
        }
    }
    if (options.help || options.version) return {};
    if (options.adifGiven) {
        if (!options.calls.empty()) return "--adif takes no callsigns";
        if (options.formatGiven) return "--adif writes the log itself; it takes no --format";
        return {};
    }
    if (options.outputGiven) return "--output goes with --adif";
    if (options.overwrite) return "--overwrite goes with --adif";
    if (options.calls.empty()) return "no callsign given";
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

// Every message of a run goes through one block, so that they come out in order.
Messages& messages() {
    static Messages block(kProgram);
    return block;
}

void complain(const std::string& message) {
    messages().say(message);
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
            if (!options_.quiet && options_.format != Format::Json)
                complain(shownCallsign(call) + ": a callsign cannot hold a NUL byte");
            return show(call, LookupNotFound, "a callsign cannot hold a NUL byte");
        }
        const int result =
            lookup_(options_.context.c_str(), call.c_str(), buffer_.data(), options_.bufferSize);
        const char* reason = failureReason(result);
        if (result == LookupFound) return show(call, result, nullptr);
        if (reason == nullptr) {
            complain(shownCallsign(call) + ": the module answered " + std::to_string(result) +
                     ", not a lookup result");
            return kExitSoftware;
        }
        // In JSON Lines the answer for a miss is in the output itself.
        if (!options_.quiet && options_.format != Format::Json)
            complain(shownCallsign(call) + ": " + reason);
        return show(call, result, reason);
    }

    // The ADIF header that opens --format adif output.
    void startAdif() {
        text_ = "Station records from a callbook, written by callbook-lookup\n";
        appendAdifField(text_, "ADIF_VER", "3.1.4");
        text_ += '\n';
        appendAdifField(text_, "PROGRAMID", "callbook-lookup");
        text_ += '\n';
        appendAdifField(text_, "PROGRAMVERSION", ORLIXCALLBOOK_VERSION);
        text_ += "\n<EOH>\n";
        out_.write(text_);
    }

  private:
    // CALL and the station fields of the record in record_, as one ADIF record.
    void appendAdifRecord(const std::string& call) {
        stationValues(record_, values_, warnings_);
        for (const std::string& warning : warnings_)
            if (!options_.quiet) complain(shownCallsign(call) + ": " + warning + "; not written");
        warnings_.clear();
        appendAdifField(text_, "CALL", call);
        for (const StationValue& value : values_) {
            text_ += ' ';
            appendAdifField(text_, adifName(value.field), value.value);
        }
        text_ += " <EOR>\n";
    }

    int show(const std::string& call, int result, const char* reason) {
        text_.clear();
        if (result == LookupFound) {
            const std::size_t given =
                options_.bufferSize > 0 ? static_cast<std::size_t>(options_.bufferSize) : 0;
            // The record and its NUL, or all the bytes offered when there is no NUL. Raw
            // output needs no more than that; the other formats read the fields.
            std::size_t used;
            if (options_.format == Format::Adif) {
                readRecord(buffer_.data(), given, record_);
                used = record_.terminated ? record_.length + 1 : record_.length;
                appendAdifRecord(call);
            } else if (options_.format == Format::Raw) {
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
    std::vector<StationValue> values_;
    std::vector<std::string> warnings_;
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

    if (options.adifGiven) {
        AdifRun run;
        run.input = options.adif;
        run.output = options.output;
        run.overwrite = options.overwrite;
        run.quiet = options.quiet;
        run.context = options.context;
        run.bufferSize = options.bufferSize;
        return fillLog(kProgram, run, lookup);
    }

    Output out(options.format == Format::Raw || options.format == Format::Adif);
    Lookups lookups(options, lookup, out);
    if (!lookups.allocate()) return kExitOsError;
    if (options.format == Format::Adif) lookups.startAdif();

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
