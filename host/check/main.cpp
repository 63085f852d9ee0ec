// callbook-check: runs the conformance checks against a callbook provider module, each in
// a process of its own, and says in one table (or one JSON object) what is wrong.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "child_protocol.hpp"
#include "cli.hpp"
#include "exit_status.hpp"
#include "framework.hpp"
#include "helpers.hpp"
#include "module_file.hpp"
#include "module_loader.hpp"
#include "options.hpp"
#include "output.hpp"
#include "registry.hpp"
#include "runner.hpp"
#include "text.hpp"

namespace callbookcheck {
namespace {

using callbookhost::kExitFailed;
using callbookhost::kExitIoError;
using callbookhost::kExitUnavailable;
using callbookhost::OptionEntry;

constexpr char kProgram[] = "callbook-check";

// Each id ties a row of optionTable() to a case in parseOptions(). A new id needs both, since one
// without a case falls through to `default`. The options added on Windows are handled there, so
// their ids must differ from these.
enum OptionId {
    kCall,
    kUnknown,
    kContext,
    kBind,
    kFormat,
    kOnlyFailed,
    kList,
    kCheck,
    kInProcess,
    kTimeout,
    kThreads,
    kSoak,
    kHelp,
    kVersion
};

const std::vector<OptionEntry>& optionTable() {
    // Built by a function on first use rather than as a plain list, because the Windows rows are
    // appended at run time.
    static const std::vector<OptionEntry> table = [] {
        std::vector<OptionEntry> options = {
            {kCall, "--call", 0, "CALLSIGN", "a callsign the module knows (default: QZ7KVM)"},
            {kUnknown, "--unknown", 0, "CALL",
             "a callsign the module does not know (default: the first of\na few it answers 1 for)"},
            {kContext, "--context", 0, "TEXT", "the context passed on (default: callbook-check)"},
            {kBind, "--bind", 0, "NAME", "plain (default), or on Windows decorated or ordinal"},
            {kFormat, "--format", 0, "FORMAT", "table (default) or json"},
            {kOnlyFailed, "--only-failed", 0, nullptr, "show only the checks that failed"},
            {kList, "--list", 0, nullptr, "list the checks and exit"},
            {kCheck, "--check", 0, "NAME", "run only the named check (repeatable)", true},
            {kInProcess, "--in-process", 0, nullptr,
             "run the checks in this process (for a debugger)"},
            {kTimeout, "--timeout", 0, "SECONDS", "time each check may take (default: 10)"},
            {kThreads, "--threads", 0, "N", "threads for the threads check (default: 64)"},
            {kSoak, "--soak", 0, "SECONDS",
             "run the threads check's calls of every kind this long"},
            {kHelp, "--help", 'h', nullptr, "show this and exit"},
            {kVersion, "--version", 0, nullptr, "show the program's version and exit"},
        };
#if defined(_WIN32)
        // A child process on Windows gets its orders on the command line, and these rows let the
        // same parser accept them.
        for (const OptionEntry& hidden : childOptions()) options.push_back(hidden);
#endif
        return options;
    }();
    return table;
}

const std::string& usage() {
    // The options part is generated from optionTable(), but the exit statuses are written out by
    // hand and have to be kept in step with what run() returns.
    static const std::string text =
        "usage: callbook-check [options] [MODULE]\n"
        "\n"
        "Checks that a callbook provider module keeps the LookupCall contract. Each check\n"
        "runs in a process of its own, so that a crash or a hang is a result.\n"
        "MODULE defaults to the module next to this program; a bare file name means the\n"
        "current folder.\n"
        "\n"
        "options:\n" +
        callbookhost::optionsHelp(optionTable()) +
        "\n"
        "exit status: 0 no check failed; 1 a check failed; 64 usage error;\n"
        "69 module not loaded or LookupCall not bound; 74 output not written.\n";
    return text;
}

enum class Format { Table, Json };

// `settings` is what the checks are given; the other members steer this program only.
struct Options {
    Settings settings;
    // Tells run() whether to fill in the default module path.
    bool moduleGiven = false;
    Format format = Format::Table;
    bool onlyFailed = false;
    bool list = false;
    bool inProcess = false;
    bool help = false;
    bool version = false;
    // In the order given, with repeats kept, so a check named twice runs twice (the unknown check
    // excepted). Empty means all checks.
    std::vector<const Check*> selected;
#if defined(_WIN32)
    ChildRequest child;
#endif
};

// Returns an empty string on success, else the message for the usage error; `options` may then be
// partly filled. Where an option comes twice, the later value replaces the earlier, except for
// --check, which collects.
std::string parseOptions(int argc, char** argv, Options& options) {
    callbookhost::CommandLine line;
    const std::string error = callbookhost::parseCommandLine(argc, argv, optionTable(), line);
    if (!error.empty()) return error;
    if (line.operands.size() > 1) return "more than one module given";
    if (line.operands.size() == 1) {
        // An empty argument, as from an unset shell variable in quotes, is refused rather than
        // taken as no module, which would check the default one instead.
        if (line.operands[0].empty()) return "the module path is empty";
        options.settings.module = line.operands[0];
        options.moduleGiven = true;
    }
    for (const callbookhost::ParsedOption& option : line.options) {
        const std::string& value = option.value;
        const std::string shown = "'" + callbookhost::terminalText(value) + "'";
        switch (option.entry->id) {
            case kCall:
                options.settings.call = value;
                break;
            case kUnknown:
                options.settings.unknown = value;
                // Kept apart from the value because run() later stores a picked callsign in the
                // same field, and rerunCommand() must know whether the user gave one.
                options.settings.unknownGiven = true;
                break;
            case kContext:
                options.settings.context = value;
                break;
            case kBind:
                if (!callbookhost::parseBinding(value, options.settings.binding))
                    return "--bind takes plain, decorated or ordinal, not " + shown;
                break;
            case kFormat:
                if (value == "table")
                    options.format = Format::Table;
                else if (value == "json")
                    options.format = Format::Json;
                else
                    return "--format takes table or json, not " + shown;
                break;
            case kOnlyFailed:
                options.onlyFailed = true;
                break;
            case kList:
                options.list = true;
                break;
            case kCheck: {
                const Check* check = findCheck(value);
                // The load check exists but cannot be chosen: run() does it first in any case.
                if (check == nullptr || check == &loadCheck())
                    return "no check is called " + shown + " (--list shows them)";
                options.selected.push_back(check);
                break;
            }
            case kInProcess:
                options.inProcess = true;
                break;
            case kTimeout:
                // Digits only, so that forms such as "+5", "-1" or " 5" are turned away before
                // parseInt() sees them. An empty value passes this test and is left to parseInt().
                if (value.find_first_not_of("0123456789") != std::string::npos ||
                    !callbookhost::parseInt(value, 1, 3600, options.settings.timeout))
                    return "--timeout takes whole seconds from 1 to 3600, not " + shown;
                break;
            case kThreads:
                if (value.find_first_not_of("0123456789") != std::string::npos ||
                    !callbookhost::parseInt(value, 1, 256, options.settings.threads))
                    return "--threads takes a number from 1 to 256, not " + shown;
                break;
            case kSoak:
                // Unlike the timeout, a soak may be 0; the upper limit of 86400 seconds is one
                // day.
                if (value.find_first_not_of("0123456789") != std::string::npos ||
                    !callbookhost::parseInt(value, 0, 86400, options.settings.soak))
                    return "--soak takes whole seconds from 0 to 86400, not " + shown;
                break;
            case kHelp:
                options.help = true;
                break;
            case kVersion:
                options.version = true;
                break;
            default: {
#if defined(_WIN32)
                const std::string childError =
                    applyChildOption(option, options.settings, options.child);
                if (!childError.empty()) return childError;
#endif
                break;
            }
        }
    }
    return {};
}

struct Result {
    // Refers to the check itself, not to a copy, so the check must outlive the results.
    const Check* check;
    Outcome outcome;
    std::string rerun;  // for a failure: the command that runs this check alone
};

// What a reader is told besides the results: where one failure may explain the others,
// which only a convention broken in the registers or the stack does (not one that crashed).
std::string hintFor(const std::vector<Result>& results, int failed) {
    // With failed == 1 the convention is the only failure, and there is nothing else for it to
    // explain. The check is recognized by its name, so renaming it silences the hint and also ends
    // its move to the front in run().
    for (const Result& result : results)
        if (std::string(result.check->name) == "convention" &&
            result.outcome.status == Status::Fail && result.outcome.explains && failed > 1)
            return "the convention failed: the other failures may follow from it";
    return {};
}

// An argument as a POSIX shell takes it back.
std::string shellWord(const std::string& word) {
    // An empty word needs quotes too, or the shell would drop the argument. N0CALL/P has only
    // characters from the list and stays bare; a word with a space is quoted.
    if (!word.empty() &&
        word.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                               "0123456789_./:=@%+-,") == std::string::npos)
        return word;
    std::string quoted = "'";
    // A single quote cannot stand inside single quotes, so each one closes the string, adds an
    // escaped quote and opens it again: it's becomes 'it'\''s'.
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return callbookhost::terminalText(quoted + "'");
}

// The command that runs `check` alone with the settings of this run.
std::string rerunCommand(const Check& check, const Options& options) {
    const Settings& s = options.settings;
    // A fresh Settings is the yardstick: an option is named only where this run differs from it,
    // so the command stays short and follows a change of the defaults.
    const Settings defaults;
    std::string command = std::string(kProgram) + " --check " + check.name;
    auto add = [&](const char* option, const std::string& value) {
        command += std::string(" ") + option + " " + shellWord(value);
    };
    if (s.call != defaults.call) add("--call", s.call);
    // Decided by the flag and not by comparing values. The options passed in are the copy that
    // run() takes before it settles on a callsign.
    if (s.unknownGiven) add("--unknown", s.unknown);
    if (s.context != defaults.context) add("--context", s.context);
    if (s.binding != defaults.binding) add("--bind", callbookhost::bindingWord(s.binding));
    if (s.timeout != defaults.timeout) add("--timeout", std::to_string(s.timeout));
    if (s.threads != defaults.threads) add("--threads", std::to_string(s.threads));
    if (s.soak != defaults.soak) add("--soak", std::to_string(s.soak));
    if (options.inProcess) command += " --in-process";
    // The module is named even when it was the default, so the command does not depend on how that
    // default is found.
    return command + " " + shellWord(s.module);
}

void appendTable(std::string& out, const Options& options, const std::vector<Result>& results) {
    // Run after the unknown callsign is settled, so the heading shows the one the checks used,
    // whether given or picked.
    out += std::string(kProgram) + " " + ORLIXCALLBOOK_VERSION + ": " +
           callbookhost::terminalPath(options.settings.module) + ", call " + "'" +
           callbookhost::terminalText(options.settings.call) + "', unknown '" +
           callbookhost::terminalText(options.settings.unknown) + "'\n";
    for (const Result& result : results) {
        if (options.onlyFailed && result.outcome.status != Status::Fail) continue;
        // Only a failure departs from statusWord(), which the JSON report uses for each status.
        std::string line =
            result.outcome.status == Status::Fail ? "FAIL" : statusWord(result.outcome.status);
        line += "  ";
        line += result.check->name;
        // Pads status and name to 21 columns so that the details line up: "FAIL  convention" is 16
        // long and gets 5 spaces. A line already 21 or longer gets one space, which keeps name and
        // detail apart.
        line.resize(line.size() < 21 ? 21 : line.size() + 1, ' ');
        out += line + result.outcome.detail + "\n";
        if (!result.rerun.empty()) out += "      to run it alone: " + result.rerun + "\n";
    }
}

// Writes the whole report as one object on one line, building the punctuation by hand and passing
// each string value to appendJsonString(). `passed` and `failed` count the whole run, so with
// --only-failed they can exceed the number of entries in "checks". Notes and skipped checks have
// no total here, though each has its entry when all are shown.
void appendJson(std::string& out, const Options& options, const std::vector<Result>& results,
                int passed, int failed, const std::string& hint) {
    out += "{\"module\": ";
    callbookhost::appendJsonString(out, options.settings.module);
    out += ", \"call\": ";
    callbookhost::appendJsonString(out, options.settings.call);
    out += ", \"unknown\": ";
    callbookhost::appendJsonString(out, options.settings.unknown);
    out += ", \"loaded\": true, \"checks\": [";
    const char* separator = "";
    for (const Result& result : results) {
        if (options.onlyFailed && result.outcome.status != Status::Fail) continue;
        // Empty before the first entry written and a comma after that. It comes after the filter,
        // so an entry left out leaves no stray comma.
        out += separator;
        separator = ", ";
        out += "{\"name\": ";
        callbookhost::appendJsonString(out, result.check->name);
        out += ", \"status\": ";
        callbookhost::appendJsonString(out, statusWord(result.outcome.status));
        out += ", \"detail\": ";
        callbookhost::appendJsonString(out, result.outcome.detail);
        if (!result.rerun.empty()) {
            // Present for failures only, as run() fills `rerun` for no other status.
            out += ", \"rerun\": ";
            callbookhost::appendJsonString(out, result.rerun);
        }
        out += "}";
    }
    out += "], \"passed\": " + std::to_string(passed) + ", \"failed\": " + std::to_string(failed);
    if (!hint.empty()) {
        out += ", \"hint\": ";
        callbookhost::appendJsonString(out, hint);
    }
    out += "}\n";
}

// The report of a run that checked nothing: why, and what the module does export.
void appendUnavailableJson(std::string& out, const Options& options, const std::string& error) {
    // Uses the keys of the full report where it can, with "loaded" false and an "error". There is
    // no "unknown", because the run stops before one is settled.
    out += "{\"module\": ";
    callbookhost::appendJsonString(out, options.settings.module);
    out += ", \"call\": ";
    callbookhost::appendJsonString(out, options.settings.call);
    out += ", \"loaded\": false, \"error\": ";
    callbookhost::appendJsonString(out, error);
    out += ", \"exports\": [";
    // The module could not be used, so the names come from readModuleFile(). If it gives none,
    // "exports" is an empty array.
    const callbookhost::ModuleFile file = callbookhost::readModuleFile(options.settings.module);
    const char* separator = "";
    for (const std::string& name : file.exports) {
        out += separator;
        separator = ", ";
        callbookhost::appendJsonString(out, name);
    }
    // An empty list and zero totals let a reader take the same fields from either report.
    out += "], \"checks\": [], \"passed\": 0, \"failed\": 0}\n";
}

std::string checkList() {
    std::string text;
    for (const Check* check : allChecks()) {
        std::string line = check->name;
        // resize() cuts as well as pads: a check name longer than 16 characters would lose its
        // end, and one of exactly 16 would touch its summary.
        line.resize(16, ' ');
        text += line + check->summary + "\n";
    }
    return text;
}

void complain(const std::string& message) {
    callbookhost::complain(kProgram, message);
}

// Works in a fixed order: options, load check, unknown callsign, chosen checks, report. Each stage
// relies on the one before: without a loaded module no check can say anything, and the checks need
// one agreed callsign the module does not know. Results are gathered in memory and written in one
// piece at the end, so nothing appears on the output while checks run. The status returned is the
// program's exit status.
int run(int argc, char** argv) {
    Options options;
    const std::string usageError = parseOptions(argc, argv, options);
    if (!usageError.empty()) return callbookhost::usageError(kProgram, usageError);
    // These come after the whole line was parsed, so a usage error wins over --help. Of several
    // given together, help comes before version and version before the list.
    if (options.help) return callbookhost::printAndExit(kProgram, usage());
    if (options.version)
        return callbookhost::printAndExit(
            kProgram, std::string(kProgram) + " " + ORLIXCALLBOOK_VERSION + "\n");
    if (options.list) return callbookhost::printAndExit(kProgram, checkList());
    // Done before the load check and before the copy for the rerun commands, so both see the real
    // path.
    if (!options.moduleGiven) options.settings.module = callbookhost::defaultModulePath();
#if defined(_WIN32)
    // A process started for one check ends here, before the load check, and so starts no children
    // of its own. Either option without the other is a usage error.
    if (options.child.check != nullptr || options.child.reportHandle != 0) {
        if (options.child.check == nullptr || options.child.reportHandle == 0)
            return callbookhost::usageError(kProgram,
                                            "--run-check and --report-handle go together");
        return runAsChild(*options.child.check, options.settings, options.child.reportHandle);
    }
#endif

    // The module must load and bind before anything is checked. That is tried in a child
    // too, so that a module that crashes or hangs in its entry routine is reported, and
    // each check starts from a process that has not loaded the module.
    auto runOne = [&](const Check& check) {
        // Copied anew for each check from `options`, which is captured by reference: the callsign
        // settled further down reaches the later checks, while the longer timeout stays with this
        // one.
        Settings settings = options.settings;
        // A soak runs the threads check that long on top of its usual time.
        if (&check == findCheck("threads")) settings.timeout += settings.soak;
        return options.inProcess ? runHere(check, settings) : runIsolated(check, settings);
    };
    const Outcome loaded = runOne(loadCheck());
    // Anything but a pass ends the run here, a note or a skip included.
    if (loaded.status != Status::Pass) {
        // A detail that starts with "cannot" already reads as a full message; another gets the
        // path in front, as in "cannot load PATH: detail".
        const std::string message = loaded.detail.compare(0, 6, "cannot") == 0
                                        ? loaded.detail
                                        : "cannot load " +
                                              callbookhost::terminalPath(options.settings.module) +
                                              ": " + loaded.detail;
        complain(message);
        if (options.format == Format::Json) {
            // A job that reads the report gets one, saying why there is nothing in it.
            std::string text;
            appendUnavailableJson(text, options, message);
            callbookhost::Output out(false);
            out.write(text);
            // A report that cannot be written is complained about, but the exit status still says
            // that the module was unavailable.
            if (!out.close()) complain(out.error());
        }
        return kExitUnavailable;
    }

    // The command to run a check alone gives --unknown only when the user did: else it
    // picks the same callsign again.
    Options rerunOptions = options;
    std::vector<Result> results;
    int passed = 0, failed = 0, notes = 0, skipped = 0;
    // Stores the outcome and adds it to the tally; each comparison adds 1 or 0. A failure also
    // gets its command, built from rerunOptions so that a callsign picked by the run is not shown
    // as if the user had given it.
    auto count = [&](const Check& check, const Outcome& outcome) {
        Result result{&check, outcome, {}};
        if (outcome.status == Status::Fail) result.rerun = rerunCommand(check, rerunOptions);
        results.push_back(result);
        passed += outcome.status == Status::Pass;
        failed += outcome.status == Status::Fail;
        notes += outcome.status == Status::Note;
        skipped += outcome.status == Status::Skip;
    };
    // The unknown callsign every check uses, the same for all of them; shown as a check of
    // its own when it fails or is asked for (--check unknown).
    const bool unknownAsked = std::find(options.selected.begin(), options.selected.end(),
                                        &unknownCheck()) != options.selected.end();
    const Outcome unknown = runOne(unknownCheck());
    // Taken over only on a pass; otherwise a callsign the user gave stays in place.
    if (unknown.status == Status::Pass) options.settings.unknown = unknown.value;
    // The other checks still run when no callsign passed, so they need some value: for QZ7KVM this
    // is QZ7KVM/X.
    if (options.settings.unknown.empty())
        options.settings.unknown = unknownCandidates(options.settings.call)[0];
    // When it passes and was not asked for, it appears neither in the results nor in the totals.
    if (unknown.status != Status::Pass || unknownAsked) count(unknownCheck(), unknown);
    // Given or picked, the children are told it and use it as it is.
    options.settings.unknownGiven = true;

    std::vector<const Check*> toRun = options.selected;
    if (toRun.empty()) toRun = allChecks();
    // The unknown check has already run and been counted above where needed, so it is passed over
    // here; otherwise it would be listed twice.
    for (const Check* check : toRun)
        if (check != &unknownCheck()) count(*check, runOne(*check));
    // A failed convention explains much else: it comes first.
    std::stable_partition(results.begin(), results.end(), [](const Result& result) {
        // The partition is stable, so the remaining results keep the order they ran in.
        return std::string(result.check->name) == "convention" &&
               result.outcome.status == Status::Fail;
    });
    // Needs the final number of failures, so it comes after the last check.
    const std::string hint = hintFor(results, failed);

    std::string text;
    if (options.format == Format::Json) {
        appendJson(text, options, results, passed, failed, hint);
    } else {
        appendTable(text, options, results);
        // The totals cover each counted result, so with --only-failed they can be higher than the
        // number of lines above.
        text += std::to_string(results.size()) + " checks: " + std::to_string(passed) +
                " passed, " + std::to_string(failed) + " failed, " + std::to_string(notes) +
                " notes, " + std::to_string(skipped) + " skipped" +
                (hint.empty() ? "" : " (" + hint + ")") + "\n";
    }
    callbookhost::Output out(false);
    out.write(text);
    // Whether the report got out is known only once the output is closed. A failure here outranks
    // failed checks in the exit status, because the caller has no complete report to go by.
    if (!out.close()) {
        complain(out.error());
        return kExitIoError;
    }
    // Notes and skipped checks do not affect the status: a run with only those and passes returns
    // 0.
    return failed > 0 ? kExitFailed : 0;
}

}  // namespace
}  // namespace callbookcheck

int main(int argc, char** argv) {
    return callbookcheck::run(argc, argv);
}
