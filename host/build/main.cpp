// callbook-build: makes a callbook module from a table of stations (CSV, or an ADIF log),
// writing the module file itself, with no compiler or linker.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "OrlixCallBook.h"
#include "adif_table.hpp"
#include "cli.hpp"
#include "csv_table.hpp"
#include "exit_status.hpp"
#include "module_image.hpp"
#include "options.hpp"
#include "replacing_file.hpp"
#include "station_table.hpp"
#include "text.hpp"

namespace callbookbuild {
namespace {

using callbookhost::CommandLine;
using callbookhost::OptionEntry;
using callbookhost::ParsedOption;
using callbookhost::terminalPath;
using callbookhost::terminalText;

constexpr char kProgram[] = "callbook-build";
using callbookhost::kExitDataError;
using callbookhost::kExitNoInput;

// parseOptions switches on these ids, so an option added here also needs its entry in kOptionTable
// and its case there.
enum OptionId { kOutput, kTarget, kIgnoreUnknown, kHelp, kVersion };

// Parser and help text both work from this table. An entry with nullptr for its value's name is a
// plain switch; parseOptions reads a value only for --output and --target.
const std::vector<OptionEntry> kOptionTable = {
    {kOutput, "--output", 0, "MODULE", "the module to write; replaced only by a complete one"},
    {kTarget, "--target", 0, "TARGET",
     "win32 (a 32-bit Windows DLL), win64 (a 64-bit one) or\n"
     "linux-x86_64 (a shared library); default: win32 for a\n"
     "MODULE named .dll, linux-x86_64 for one named .so"},
    {kIgnoreUnknown, "--ignore-unknown", 0, nullptr,
     "leave out CSV columns that name no field of a record,\n"
     "instead of refusing the table"},
    {kHelp, "--help", 'h', nullptr, "show this and exit"},
    {kVersion, "--version", 0, nullptr, "show the program's version and exit"},
};

// Built at program start from kOptionTable. Within one source file such objects are initialised in
// the order of their definitions, so this one has to stay below the table: above it, optionsHelp
// would read a vector not yet constructed.
const std::string kUsage =
    "usage: callbook-build [options] TABLE --output MODULE\n"
    "\n"
    "Makes a callbook module from TABLE, the stations a host is to find: a host that\n"
    "loads OrlixCallBook.dll can load MODULE in its place. No compiler is needed.\n"
    "\n"
    "TABLE is a CSV file whose first row names its columns by the fields of a\n"
    "record: Callsign (needed), Given name, Family name, Initial, Date, Street,\n"
    "City, Postal code, Latitude, Longitude, Grid locator, Postal address, E-mail,\n"
    "Web page, Remarks (case and blanks do not count). A TABLE named .adi or .adif\n"
    "is an ADIF log: each callsign's NAME, QTH, ADDRESS, GRIDSQUARE, LAT, LON,\n"
    "EMAIL and WEB are taken from its latest contact that has them. Callsigns are\n"
    "taken without the blanks around them and in upper case; a callsign given again\n"
    "in a CSV table replaces the row before it, with a warning.\n"
    "\n"
    "options:\n" +
    callbookhost::optionsHelp(kOptionTable) +
    "\n"
    "exit status:\n"
    "  0   MODULE was written\n"
    "  64  usage error\n"
    "  65  TABLE is malformed or holds what no record can (FILE:LINE says where),\n"
    "      or its stations do not fit a module\n"
    "  66  TABLE cannot be opened\n"
    "  71  not enough memory\n"
    "  73  MODULE cannot be created\n"
    "  74  TABLE could not be read or MODULE written\n";

// What parseOptions found out for run. targetGiven tells a chosen target from the default value:
// with --target win32 --output book.so the module is a win32 one, while --output book.so alone
// gives linux-x86_64.
struct Options {
    std::string table;
    std::string output;
    bool targetGiven = false;
    Target target = Target::Win32;
    bool ignoreUnknown = false;
    bool help = false;
    bool version = false;
};

bool endsWith(const std::string& text, const char* lowerSuffix) {
    const std::size_t length = std::strlen(lowerSuffix);
    // Without this test text.size() - length would wrap for a name shorter than the suffix.
    if (text.size() < length) return false;
    for (std::size_t i = 0; i < length; ++i) {
        char c = text[text.size() - length + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lowerSuffix[i]) return false;
    }
    return true;
}

// The file name at the end of `path`.
std::string fileName(const std::string& path) {
#if defined(_WIN32)
    // On Windows a drive's colon ends the directory part as well: C:book.dll gives book.dll.
    const std::size_t slash = path.find_last_of("/\\:");
#else
    const std::size_t slash = path.find_last_of('/');
#endif
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The one spelling of each target: parseOptions compares --target with it and writeModule puts it
// in its complaint. The empty string at the end is reached only by a value outside the
// enumeration.
const char* targetName(Target target) {
    switch (target) {
        case Target::Win32:
            return "win32";
        case Target::Win64:
            return "win64";
        case Target::LinuxX86_64:
            return "linux-x86_64";
    }
    return "";
}

// Fills options from the command line; the answer is the usage error to show, or empty when there
// is none. Where an option is repeated, the later one overwrites the earlier.
std::string parseOptions(int argc, char** argv, Options& options) {
    CommandLine line;
    std::string error = callbookhost::parseCommandLine(argc, argv, kOptionTable, line);
    if (!error.empty()) return error;
    bool outputGiven = false;
    for (const ParsedOption& option : line.options) {
        const std::string& value = option.value;
        switch (option.entry->id) {
            case kOutput:
                if (value.empty()) return "--output needs a file, not an empty name";
                options.output = value;
                outputGiven = true;
                break;
            case kTarget: {
                bool known = false;
                // A target added to the enumeration has to be listed here too, or --target refuses
                // its name.
                for (const Target target : {Target::Win32, Target::Win64, Target::LinuxX86_64}) {
                    if (value == targetName(target)) {
                        options.target = target;
                        known = true;
                    }
                }
                if (!known)
                    return "--target takes win32, win64 or linux-x86_64, not '" +
                           terminalText(value) + "'";
                options.targetGiven = true;
                break;
            }
            case kIgnoreUnknown:
                options.ignoreUnknown = true;
                break;
            case kHelp:
                options.help = true;
                break;
            case kVersion:
                options.version = true;
                break;
        }
    }
    // Tested after the loop: --help and --version need no TABLE or --output, but a wrong option
    // beside them is still an error.
    if (options.help || options.version) return {};
    if (line.operands.empty()) return "no TABLE given";
    if (line.operands.size() > 1)
        return "one TABLE at a time; " + terminalText(line.operands[1]) + " is one too many";
    options.table = line.operands[0];
    if (options.table.empty()) return "TABLE needs a file, not an empty name";
    if (!outputGiven) return "no --output MODULE given";
    // The name decides only when no --target was given: Book.DLL gives win32, book.so
    // linux-x86_64, and book.bin is refused. win64 has to be asked for, as .dll already stands for
    // win32.
    if (!options.targetGiven) {
        if (endsWith(options.output, ".dll"))
            options.target = Target::Win32;
        else if (endsWith(options.output, ".so"))
            options.target = Target::LinuxX86_64;
        else
            return "the target cannot be told from the name " + terminalPath(options.output) +
                   " (.dll is win32, .so linux-x86_64): give --target";
    }
    return {};
}

// Prints "callbook-build: FILE:LINE: MESSAGE".
void complainAt(const std::string& name, long line, const std::string& message) {
    callbookhost::complain(kProgram, name + ":" + std::to_string(line) + ": " + message);
}

// Reads the table into `stations`; 0, or the exit status with its message said.
int readTable(const Options& options, StationTable& stations) {
    const std::string name = terminalPath(options.table);
    // Tested by name before the file is opened, so a missing .adx file gets this message too.
    if (endsWith(options.table, ".adx")) {
        callbookhost::complain(kProgram,
                               name + ": an XML log (.adx) is not read; save it as ADIF (.adi)");
        return kExitDataError;
    }
    // Standard C does not oblige fopen to set errno; cleared first, it cannot hold the reason of
    // an earlier failure.
    errno = 0;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(options.table.c_str(), "rb"),
                                                         std::fclose);
    if (!file) {
        callbookhost::complain(kProgram, "cannot open " + name + ": " + std::strerror(errno));
        return kExitNoInput;
    }
    int readErrno = 0;
    // A short count alone is no error: the last piece of a table comes back shorter than size, and
    // after it got is 0. Only ferror tells a failed read, and its errno is kept at once, before
    // the calls that follow can change it.
    const ByteSource source = [&](char* into, std::size_t size, std::size_t& got) {
        errno = 0;
        got = std::fread(into, 1, size, file.get());
        if (got < size && std::ferror(file.get())) {
            readErrno = errno;
            return false;
        }
        return true;
    };
    TableReport report;
    // Chosen by the name alone, not by the contents: log.ADI goes to the ADIF reader, log.txt to
    // the CSV one. --ignore-unknown reaches only the CSV reader.
    const bool adif = endsWith(options.table, ".adi") || endsWith(options.table, ".adif");
    CsvOptions csv;
    csv.ignoreUnknown = options.ignoreUnknown;
    const bool read = adif ? readAdifTable(source, stations, report)
                           : readCsvTable(source, csv, stations, report);
    callbookhost::Messages messages(kProgram);
    // Warnings are said even when the reading failed, and flushed before the error that ended it.
    for (const TableWarning& warning : report.warnings)
        messages.say(name + ":" + std::to_string(warning.line) + ": " + warning.message);
    messages.flush();
    if (read) return 0;
    if (report.readFailed) {
        callbookhost::complain(kProgram,
                               "cannot read " + name + ": " +
                                   (readErrno != 0 ? std::strerror(readErrno) : "read error"));
        return callbookhost::kExitIoError;
    }
    complainAt(name, report.errorLine, report.error);
    return kExitDataError;
}

// Lays out the module and writes it into `file`, then over MODULE; 0, or the exit status
// with its message said.
int writeModule(const Options& options, const StationTable& stations,
                callbookhost::ReplacingFile& file) {
    // The whole module is laid out in memory before a byte goes to the file, so stations that do
    // not fit are refused with nothing written.
    std::string image;
    {
        // The entries are views into stations, which has to outlive them; this block frees the
        // list before the writing starts.
        const std::vector<ModuleEntry> entries = stations.entries();
        std::string error;
        if (!buildModuleImage(options.target, fileName(options.output), entries, image, error)) {
            callbookhost::complain(kProgram, terminalPath(options.table) + ": no " +
                                                 targetName(options.target) +
                                                 " module can hold these stations: " + error);
            return kExitDataError;
        }
    }
    if (std::fwrite(image.data(), 1, image.size(), file.stream()) != image.size()) {
        // Taken before terminalPath and complain run, as they may change errno.
        const int error = errno;
        callbookhost::complain(
            kProgram, "cannot write " + terminalPath(options.output) + ": " + std::strerror(error));
        return callbookhost::kExitIoError;
    }
    // Reached only once the whole image has been accepted by the stream; each return above leaves
    // the new file uncommitted.
    if (!file.commit()) {
        callbookhost::complain(kProgram, file.error());
        return callbookhost::kExitIoError;
    }
    return 0;
}

int run(int argc, char** argv) {
    Options options;
    const std::string usageError = parseOptions(argc, argv, options);
    if (!usageError.empty()) return callbookhost::usageError(kProgram, usageError);
    if (options.help) return callbookhost::printAndExit(kProgram, kUsage);
    if (options.version)
        return callbookhost::printAndExit(
            kProgram, std::string(kProgram) + " " + ORLIXCALLBOOK_VERSION + "\n");
    // MODULE is made beside its path first, so that a run that cannot write it says so
    // before it reads the table; a run that fails leaves nothing of it.
    callbookhost::ReplacingFile file(options.output);
    if (const int opened = file.open(); opened != 0) {
        callbookhost::complain(kProgram, file.error());
        return opened;
    }
    StationTable stations;
    const int status = readTable(options, stations);
    if (status != 0) return status;
    return writeModule(options, stations, file);
}

}  // namespace
}  // namespace callbookbuild

// Memory can run out anywhere in the reading or the layout. Caught out here, the exception has
// already destroyed run's locals, the table among them, by the time the message is said.
int main(int argc, char** argv) {
    try {
        return callbookbuild::run(argc, argv);
    } catch (const std::bad_alloc&) {
        callbookhost::complain("callbook-build", "not enough memory for the table and its module");
        return callbookhost::kExitOsError;
    }
}
