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

#include "asker.hpp"
#include "cli.hpp"
#include "fill_log.hpp"
#include "format.hpp"
#include "module_loader.hpp"
#include "options.hpp"
#include "output.hpp"
#include "pages.hpp"
#include "record_reader.hpp"
#include "run_guard.hpp"
#include "standard_streams.hpp"
#include "station.hpp"
#include "text.hpp"

namespace callbookhost {
namespace {

constexpr char kProgram[] = "callbook-lookup";
// The width of the prose of --help.
constexpr std::size_t kUsageWidth = 81;

// Each id ties a row of kOptionTable to its case in parseOptions(); a new option needs all three.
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

// Not for use directly: the --format row has a null help text here, which optionTable() fills in
// on its copy.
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
    {kBufferSize, "--buffer-size", 0, "N",
     "offer a buffer of exactly N bytes, any int; without it,\n"
     "256 bytes, doubled up to 1048576 (1 MiB) while the module\n"
     "answers that it is too small"},
    {kFormat, "--format", 0, "FORMAT", nullptr},  // help from the formats' table
    {kAdif, "--adif", 0, "FILE",
     "fill the station fields of each contact in the ADIF log\n"
     "FILE (- for standard input) and write the log"},
    {kOutput, "--output", 0, "OUT",
     "with --adif: write the log to OUT instead of standard\n"
     "output (- is standard output), replacing OUT only when\n"
     "the run succeeds (OUT may be FILE itself)"},
    {kOverwrite, "--overwrite", 0, nullptr,
     "with --adif: replace station fields a contact already has"},
    {kQuiet, "--quiet", 'q', nullptr,
     "errors only on standard error: no line for a callsign not\n"
     "found, no warnings, no summary after --adif"},
    {kHelp, "--help", 'h', nullptr, "show this and exit"},
    {kVersion, "--version", 0, nullptr, "show the program's version and exit"},
};

// The options, with --format's help made from the formats' table.
const std::vector<OptionEntry>& optionTable() {
    // Built at the first call and then kept, so the references handed out, and the entry pointers
    // that parsed options hold, stay valid.
    static const std::vector<OptionEntry> table = [] {
        // Lines joined by '\n', as an entry's help is: no '\n' after the last.
        static const std::string formatHelp = [] {
            // Static because the table's entry keeps only a pointer to these characters; a local
            // string would leave it dangling once the lambda returned.
            std::string lines = wrapped(outputFormatsHelp(), kHelpTextWidth);
            lines.pop_back();
            return lines;
        }();
        std::vector<OptionEntry> options = kOptionTable;
        for (OptionEntry& entry : options)
            if (entry.id == kFormat) entry.help = formatHelp.c_str();
        return options;
    }();
    return table;
}

const std::string& usage() {
    // The station fields and the options are taken from their own tables, so a change there shows
    // here by itself. The exit statuses are written out by hand and must be kept in step with the
    // code that returns them.
    static const std::string text =
        "usage: callbook-lookup [options] CALLSIGN...\n"
        "       callbook-lookup [options] --adif FILE [--output OUT]\n"
        "\n"
        "Loads the callbook module and looks each CALLSIGN up in turn, showing the records\n"
        "found. A CALLSIGN of - reads callsigns from standard input, one a line.\n" +
        wrapped("With --adif, fills each contact's " + stationFieldList() +
                    " from the record of its CALL, where the contact lacks them or has them "
                    "empty, and changes nothing else in the log.",
                kUsageWidth) +
        "\n"
        "options:\n" +
        optionsHelp(optionTable()) +
        "\n"
        "exit status:\n"
        "  0   every callsign was found; with --adif, the log was written\n"
        "  1-3 the result of the first lookup that found nothing: 1 not found,\n"
        "      2 empty context, 3 buffer too small (with --adif, 1 does not occur;\n"
        "      2 or 3: the log was written, those contacts unfilled)\n"
        "  64  usage error\n"
        "  65  the ADIF log is malformed, or is an XML log\n"
        "  66  the ADIF log cannot be opened, or is empty while OUT is not\n"
        "  69  module not loaded or LookupCall not bound\n"
        "  70  the module answered something other than 0 to 3, or ended the\n"
        "      program before the run was done\n"
        "  71  the system refused memory, a thread or a descriptor: the buffer (or\n"
        "      a larger one), the log's reading, or standard output set aside\n"
        "  73  OUT cannot be created or replaced (a folder, a mount point, a file\n"
        "      the user may not write, a folder that is not there)\n"
        "  74  input could not be read or output written\n"
        "  75  the log or OUT changed while the log was filled, or OUT is locked\n"
        "      by another program; OUT was left as it was: run again\n";
    return text;
}

// The values a run has when no option changes them. The ...Given flags tell an option that was
// given from one left at its default, which the value alone cannot show.
struct Options {
    std::string module;
    bool moduleGiven = false;
    Binding binding = Binding::Plain;
    std::string context = "callbook-lookup";
    int bufferSize = Asker::kDefaultBufferSize;
    bool bufferSizeGiven = false;
    // Null only after parseOptions() has failed on an unknown name, and then the run ends before
    // it is used.
    const OutputFormat* format = &kOutputFormats[0];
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
    std::string error = parseCommandLine(argc, argv, optionTable(), line);
    if (!error.empty()) return error;
    options.calls = line.operands;
    // Options are taken in command-line order, so one given twice keeps its last value. A bad
    // value ends the parsing at once, even when --help is also there.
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
                // An empty value is accepted here, unlike for --module, --adif and --output,
                // because the module has an answer of its own for an empty context.
                options.context = value;
                break;
            case kBufferSize:
                // Zero and negative sizes are let through on purpose: the option offers the module
                // exactly what was asked for.
                if (!parseInt(value, INT_MIN, INT_MAX, options.bufferSize))
                    return "--buffer-size takes an integer from " + std::to_string(INT_MIN) +
                           " to " + std::to_string(INT_MAX) + ", not '" + terminalText(value) + "'";
                options.bufferSizeGiven = true;
                break;
            case kFormat:
                options.formatGiven = true;
                options.format = outputFormat(value);
                if (options.format == nullptr)
                    return "--format takes " + outputFormatNames() + ", not '" +
                           terminalText(value) + "'";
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
    // Help and version need no callsign, so they leave before the checks on which options go
    // together.
    if (options.help || options.version) return {};
    if (options.adifGiven) {
        if (!options.calls.empty()) return "--adif takes no callsigns";
        if (options.formatGiven) return "--adif writes the log itself; it takes no --format";
        // A log needs no further check: --output and --overwrite are both allowed with --adif and
        // both may be missing.
        return {};
    }
    if (options.outputGiven) return "--output goes with --adif";
    if (options.overwrite) return "--overwrite goes with --adif";
    if (options.calls.empty()) return "no callsign given";
    return {};
}

// Every message of a run goes through one block, so that they come out in order.
Messages& messages() {
    // Created at the first message and shared by the whole program, so the Asker's messages, which
    // arrive through complain(), join the same sequence.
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
    // 65536 bytes a read. A line may be longer than that, as it is put together across blocks in
    // the caller's string.
    LineReader() : block_(1 << 16) {
#if defined(_WIN32)
        // In text mode Windows would translate line endings and take a Ctrl-Z byte for the end of
        // the input.
        _setmode(_fileno(stdin), _O_BINARY);
#endif
    }

    // The next line into `line` (reused); false at the end of input or on an error.
    bool next(std::string& line) {
        line.clear();
        for (;;) {
            // The block is used up. A new one is read unless the end was already seen; without
            // `ended_` a terminal could be asked for more after its end of input.
            if (at_ == filled_) {
                filled_ = at_ = 0;
                if (!ended_) {
                    errno = 0;
                    filled_ = std::fread(block_.data(), 1, block_.size(), stdin);
                    // fread() gives less than asked for only at the end or on an error, so a short
                    // block is the last one; its bytes are still handed out below if there was no
                    // error.
                    if (filled_ < block_.size()) {
                        ended_ = true;
                        if (std::ferror(stdin)) {
                            error_ = std::string("cannot read standard input: ") +
                                     (errno != 0 ? std::strerror(errno) : "read error");
                            // After an error the bytes of this last read and any unfinished line
                            // are dropped. The caller tells this from a normal end by error() not
                            // being empty.
                            return false;
                        }
                    }
                }
                // Nothing more will come. For the input "AB", LF, "CD", the second call has put
                // "CD" in `line` and set `pending_`, so it returns true here and the third call
                // returns false.
                if (filled_ == 0) {
                    if (!pending_) return false;
                    pending_ = false;
                    return true;  // the last line had no line ending
                }
            }
            const char* start = block_.data() + at_;
            // The search covers only the bytes not yet handed out; without an LF the rest of the
            // block is taken and the loop goes round for the next one.
            const void* lf = std::memchr(start, '\n', filled_ - at_);
            const std::size_t count =
                lf != nullptr ? static_cast<std::size_t>(static_cast<const char*>(lf) - start)
                              : filled_ - at_;
            line.append(start, count);
            at_ += count;
            if (lf != nullptr) {
                ++at_;
                pending_ = false;
                // The test is on the assembled line, not the block, so a CR that ended one block
                // and an LF that began the next are still removed together.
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
    // The bytes from `at_` to `filled_` are read but not yet handed out; when the two are equal
    // the block is used up.
    std::size_t filled_ = 0;
    std::size_t at_ = 0;
    bool ended_ = false;
    bool pending_ = false;  // bytes of a line without its LF so far
    std::string error_;
};

// Everything one run needs, allocated once and reused for every callsign.
class Lookups {
  public:
    // Keeps references to `options`, its format and `out`, so all of them must outlive this
    // object. allocate() has to succeed before the first lookUp().
    Lookups(const Options& options, LookupFn lookup, Output& out)
        : options_(options),
          format_(*options.format),
          asker_(lookup,
                 {options.context, options.bufferSize, options.bufferSizeGiven, options.quiet},
                 [](const std::string& message) { complain(message); }),
          out_(out) {}

    // The buffer the module is offered; false, with a message, when it cannot be had.
    bool allocate() { return asker_.allocate(); }

    // What the format writes before the first answer.
    void start() {
        // Only some formats have something to write first; the ADIF header is written even when no
        // callsign is then found.
        if (format_.begin == nullptr) return;
        text_.clear();
        format_.begin(text_);
        out_.write(text_);
    }

    // Looks `call` up and shows the answer. Returns the lookup's result, or an exit status
    // above 3 that ends the run.
    int lookUp(const std::string& call) {
        // Builds the words that name the callsign only when a message needs them, so a lookup
        // without messages does not pay for it. It refers to `call` and must not be kept after
        // this call returns.
        const Asker::Where where = [&call] { return shownCallsign(call); };
        // The module is not asked: a NUL would end the callsign early and a different, shorter one
        // would be looked up. It counts as result 1, not found, and the run goes on.
        if (call.find('\0') != std::string::npos) {
            constexpr char kNul[] = "a callsign cannot hold a NUL byte";
            if (!options_.quiet && format_.miss == nullptr) complain(where() + ": " + kNul);
            return show(call, LookupNotFound, kNul, where);
        }
        const int result = asker_.ask(call, where);
        // Above 3 the answer is an exit status that ends the run, not a miss, so nothing is
        // written to the output for it.
        if (result > LookupBufferTooSmall) return result;
        if (result == LookupFound) return show(call, result, nullptr, where);
        const char* reason = Asker::reason(result);
        // A format that answers a miss in the output itself needs no line for it.
        if (!options_.quiet && format_.miss == nullptr) complain(where() + ": " + reason);
        // Called for a miss in any format: with no miss writer the text stays empty, but a failure
        // of the output is still noticed.
        return show(call, result, reason, where);
    }

  private:
    int show(const std::string& call, int result, const char* reason, const Asker::Where& where) {
        // Emptied but not freed, so its memory serves the next callsign.
        text_.clear();
        if (result == LookupFound) {
            FoundRecord found;
            found.call = call;
            found.bytes = asker_.bytes();
            // Counts records, not lookups: the first record found gets 0 even after misses, which
            // keeps the table's blank line between records.
            found.shown = shown_++;
            // Reads no more of the record than the format uses: raw leaves `record` null, and only
            // adif has the station values made.
            if (format_.needs != FormatNeeds::Bytes) found.record = &asker_.record();
            if (format_.needs == FormatNeeds::StationValues) {
                asker_.stationValues(values_, call, where, "not written");
                found.values = &values_;
            }
            format_.record(text_, found);
        } else if (format_.miss != nullptr) {
            format_.miss(text_, call, result, reason);
        }
        // The text goes out in one piece, then at once to a terminal, so that someone typing
        // callsigns sees each answer before giving the next.
        out_.write(text_);
        out_.flushIfTerminal();
        // A failed write replaces even a good result with 74, which ends the run instead of asking
        // the module for answers nobody can receive.
        return out_.failed() ? kExitIoError : result;
    }

    // The members are initialised in this order, not in that of the constructor's list.
    const Options& options_;
    const OutputFormat& format_;
    Asker asker_;
    Output& out_;
    std::vector<StationValue> values_;
    std::string text_;
    std::size_t shown_ = 0;
};

int run(int argc, char** argv) {
    Options options;
    const std::string usageError = parseOptions(argc, argv, options);
    // Qualified because the local string of the same name hides the function.
    if (!usageError.empty()) return callbookhost::usageError(kProgram, usageError);
    if (options.help) return printAndExit(kProgram, usage());
    if (options.version)
        return printAndExit(kProgram, std::string(kProgram) + " " + ORLIXCALLBOOK_VERSION + "\n");

    // With --adif, the log and OUT are opened (and standard output kept from the module)
    // before the module is loaded.
    AdifRun adif;
    // Filled in whether or not there is a log to fill; making the LogFill opens nothing until
    // prepare().
    adif.input = options.adif;
    adif.output = options.output;
    adif.overwrite = options.overwrite;
    adif.quiet = options.quiet;
    adif.context = options.context;
    adif.bufferSize = options.bufferSize;
    adif.bufferSizeGiven = options.bufferSizeGiven;
    LogFill fill(kProgram, adif);
    if (options.adifGiven) {
        // A log or OUT that cannot be opened ends the run here, before any code of the module has
        // run.
        const int status = fill.prepare();
        if (status != 0) return status;
    }

    // Declared before the output and the lookups, so it is destroyed after them, and the function
    // they call belongs to a module that is still there.
    Module module(options.moduleGiven ? options.module : defaultModulePath());
    // A module that did not load and a name that did not bind both end up as null and share the
    // message and status 69.
    const LookupFn lookup = module.valid() ? module.bind(options.binding) : nullptr;
    if (lookup == nullptr) {
        complain(module.error());
        return kExitUnavailable;
    }

    if (options.adifGiven) return fill.run(lookup);

    Output out(options.format->binary);
    Lookups lookups(options, lookup, out);
    if (!lookups.allocate()) return kExitOsError;
    lookups.start();

    int status = LookupFound;
    // Keeps the first result that is not 0 and lets the run go on: answers 0, 1, 0, 2 leave a
    // status of 1. A result above 3 is not kept in `status`; the caller puts it in `stopped`.
    auto account = [&status](int result) {
        if (result > LookupBufferTooSmall) return false;  // ends the run
        if (status == LookupFound) status = result;
        return true;
    };
    int stopped = 0;
    // Shared by all the input lines so that its memory is reused.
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
        // Callsigns from standard input are looked up where the "-" stands among the operands. An
        // empty line is passed on as an empty callsign, not skipped.
        LineReader input;
        while (input.next(line)) {
            const int result = lookups.lookUp(line);
            if (!account(result)) {
                stopped = result;
                // Leaves only the reading of lines; the test of `stopped` below is what ends the
                // loop over the operands.
                break;
            }
        }
        if (stopped != 0) break;
        // Tested after the loop because next() returns false for an end and an error alike; lines
        // read before the error have already been answered.
        if (!input.error().empty()) {
            complain(input.error());
            stopped = kExitIoError;
            break;
        }
    }
    // Reached by a stopped run too. An output that could not be written outranks every other
    // result: it gives 74 even when all callsigns were found.
    if (!out.close()) {
        complain(out.error());
        return kExitIoError;
    }
    // What ended the run goes before an earlier miss: a 1 followed by a 70 exits with 70.
    return stopped != 0 ? stopped : status;
}

}  // namespace
}  // namespace callbookhost

int main(int argc, char** argv) {
    // No file the program opens may become a standard stream; and until the run is done,
    // a module that ends the process makes that a failure.
    callbookhost::guardStandardStreams();
    callbookhost::beginRun(callbookhost::kProgram);
    // Whatever status run() returns, a failure included, passes through finishRun() before the
    // program exits.
    const int status = callbookhost::run(argc, argv);
    callbookhost::finishRun();
    return status;
}
