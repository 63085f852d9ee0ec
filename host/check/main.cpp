// callbook-check: runs the conformance checks against a callbook provider module, each in
// a process of its own, and says in one table (or one JSON object) what is wrong.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "checks.hpp"
#include "cli.hpp"
#include "module_loader.hpp"
#include "output.hpp"
#include "runner.hpp"
#include "text.hpp"

namespace callbookcheck {
namespace {

using callbookhost::kExitIoError;
using callbookhost::kExitUnavailable;

constexpr int kExitFailed = 1;

constexpr char kProgram[] = "callbook-check";

constexpr char kUsage[] =
    "usage: callbook-check [options] [MODULE]\n"
    "\n"
    "Checks that a callbook provider module keeps the LookupCall contract. Each check\n"
    "runs in a process of its own, so that a crash or a hang is a result.\n"
    "MODULE defaults to the module next to this program; a bare file name means the\n"
    "current folder.\n"
    "\n"
    "options:\n"
    "  --call CALLSIGN    a callsign the module knows (default: QZ7KVM)\n"
    "  --context TEXT     the context passed on (default: callbook-check)\n"
    "  --bind NAME        plain (default), or on Windows decorated or ordinal\n"
    "  --format FORMAT    table (default) or json\n"
    "  --only-failed      show only the checks that failed\n"
    "  --list             list the checks and exit\n"
    "  --check NAME       run only the named check (repeatable)\n"
    "  --in-process       run the checks in this process (for a debugger)\n"
    "  --timeout SECONDS  time each check may take (default: 10)\n"
    "  --threads N        threads for the threads check (default: 8)\n"
    "  -h, --help         show this and exit\n"
    "  --version          show the program's version and exit\n"
    "\n"
    "exit status: 0 no check failed; 1 a check failed; 64 usage error;\n"
    "69 module not loaded or LookupCall not bound; 74 output not written.\n";

enum class Format { Table, Json };

struct Options {
    Settings settings;
    bool moduleGiven = false;
    Format format = Format::Table;
    bool onlyFailed = false;
    bool list = false;
    bool inProcess = false;
    bool help = false;
    bool version = false;
    int timeout = 10;
    std::vector<const Check*> selected;
    const Check* runCheck = nullptr;  // set in a restarted child
};

bool parseCount(const std::string& text, int low, int high, int& value) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos ||
        text.size() > 9)
        return false;
    const long parsed = std::strtol(text.c_str(), nullptr, 10);
    if (parsed < low || parsed > high) return false;
    value = static_cast<int>(parsed);
    return true;
}

std::string parseOptions(int argc, char** argv, Options& options) {
    bool optionsEnded = false;
    bool haveModule = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            if (haveModule) return "more than one module given";
            if (arg.empty()) return "the module path is empty";
            options.settings.module = arg;
            haveModule = options.moduleGiven = true;
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "-h") arg = "--help";
        std::string value;
        const std::size_t equals = arg.find('=');
        const bool inlineValue = equals != std::string::npos && arg.compare(0, 2, "--") == 0;
        if (inlineValue) {
            value = arg.substr(equals + 1);
            arg.erase(equals);
        }
        bool* flag = arg == "--help"          ? &options.help
                     : arg == "--version"     ? &options.version
                     : arg == "--only-failed" ? &options.onlyFailed
                     : arg == "--list"        ? &options.list
                     : arg == "--in-process"  ? &options.inProcess
                                              : nullptr;
        if (flag != nullptr) {
            if (inlineValue) return "option " + arg + " takes no value";
            *flag = true;
            continue;
        }
        const bool known = arg == "--call" || arg == "--context" || arg == "--bind" ||
                           arg == "--format" || arg == "--check" || arg == "--timeout" ||
                           arg == "--threads" || arg == "--run-check" || arg == "--call-hex" ||
                           arg == "--context-hex";
        if (!known) return "unknown option " + callbookhost::terminalText(arg);
        if (!inlineValue) {
            if (i + 1 >= argc) return arg + " needs a value";
            value = argv[++i];
        }
        const std::string shown = "'" + callbookhost::terminalText(value) + "'";
        if (arg == "--call") {
            options.settings.call = value;
        } else if (arg == "--context") {
            options.settings.context = value;
        } else if (arg == "--call-hex" || arg == "--context-hex") {
            std::string& target =
                arg == "--call-hex" ? options.settings.call : options.settings.context;
            if (value == "-")
                target.clear();
            else if (!fromHex(value, target))
                return arg + " takes hex digits, not " + shown;
        } else if (arg == "--bind") {
            if (!callbookhost::parseBinding(value, options.settings.binding))
                return "--bind takes plain, decorated or ordinal, not " + shown;
        } else if (arg == "--format") {
            if (value == "table")
                options.format = Format::Table;
            else if (value == "json")
                options.format = Format::Json;
            else
                return "--format takes table or json, not " + shown;
        } else if (arg == "--check" || arg == "--run-check") {
            const Check* check =
                arg == "--run-check" && value == loadCheck().name ? &loadCheck() : findCheck(value);
            if (check == nullptr) return "no check is called " + shown + " (--list shows them)";
            if (arg == "--run-check")
                options.runCheck = check;
            else
                options.selected.push_back(check);
        } else if (arg == "--timeout") {
            if (!parseCount(value, 1, 3600, options.timeout))
                return "--timeout takes whole seconds from 1 to 3600, not " + shown;
        } else {
            if (!parseCount(value, 1, 256, options.settings.threads))
                return "--threads takes a number from 1 to 256, not " + shown;
        }
    }
    return {};
}

struct Result {
    const Check* check;
    Outcome outcome;
};

void appendTable(std::string& out, const Options& options, const std::vector<Result>& results) {
    out += std::string(kProgram) + " " + ORLIXCALLBOOK_VERSION + ": " +
           callbookhost::terminalPath(options.settings.module) + ", call '" +
           callbookhost::terminalText(options.settings.call) + "'\n";
    for (const Result& result : results) {
        if (options.onlyFailed && result.outcome.status != Status::Fail) continue;
        std::string line =
            result.outcome.status == Status::Fail ? "FAIL" : statusWord(result.outcome.status);
        line += "  ";
        line += result.check->name;
        line.resize(line.size() < 21 ? 21 : line.size() + 1, ' ');
        out += line + result.outcome.detail + "\n";
    }
}

void appendJson(std::string& out, const Options& options, const std::vector<Result>& results,
                int passed, int failed) {
    out += "{\"module\": ";
    callbookhost::appendJsonString(out, options.settings.module);
    out += ", \"call\": ";
    callbookhost::appendJsonString(out, options.settings.call);
    out += ", \"checks\": [";
    const char* separator = "";
    for (const Result& result : results) {
        if (options.onlyFailed && result.outcome.status != Status::Fail) continue;
        out += separator;
        separator = ", ";
        out += "{\"name\": ";
        callbookhost::appendJsonString(out, result.check->name);
        out += ", \"status\": ";
        callbookhost::appendJsonString(out, statusWord(result.outcome.status));
        out += ", \"detail\": ";
        callbookhost::appendJsonString(out, result.outcome.detail);
        out += "}";
    }
    out += "], \"passed\": " + std::to_string(passed) + ", \"failed\": " + std::to_string(failed) +
           "}\n";
}

void complain(const std::string& message) {
    callbookhost::complain(kProgram, message);
}

int run(int argc, char** argv) {
    Options options;
    const std::string usageError = parseOptions(argc, argv, options);
    if (!usageError.empty()) return callbookhost::usageError(kProgram, usageError);
    if (options.help) return callbookhost::printAndExit(kProgram, kUsage);
    if (options.version)
        return callbookhost::printAndExit(
            kProgram, std::string(kProgram) + " " + ORLIXCALLBOOK_VERSION + "\n");
    if (options.list) {
        std::string text;
        for (const Check& check : allChecks()) {
            std::string line = check.name;
            line.resize(16, ' ');
            text += line + check.summary + "\n";
        }
        return callbookhost::printAndExit(kProgram, text);
    }
    if (!options.moduleGiven) options.settings.module = callbookhost::defaultModulePath();
    if (options.runCheck != nullptr) return runAsChild(*options.runCheck, options.settings);

    // The module must load and bind before anything is checked. That is tried in a child
    // too, so that a module that crashes or hangs in its entry routine is reported, and
    // each check starts from a process that has not loaded the module.
    const Outcome loaded = options.inProcess
                               ? runHere(loadCheck(), options.settings)
                               : runIsolated(loadCheck(), options.settings, options.timeout);
    if (loaded.status != Status::Pass) {
        complain(loaded.detail.compare(0, 6, "cannot") == 0
                     ? loaded.detail
                     : "cannot load " + callbookhost::terminalPath(options.settings.module) + ": " +
                           loaded.detail);
        return kExitUnavailable;
    }

    std::vector<const Check*> toRun = options.selected;
    if (toRun.empty())
        for (const Check& check : allChecks()) toRun.push_back(&check);
    std::vector<Result> results;
    int passed = 0, failed = 0;
    for (const Check* check : toRun) {
        const Outcome outcome = options.inProcess
                                    ? runHere(*check, options.settings)
                                    : runIsolated(*check, options.settings, options.timeout);
        results.push_back({check, outcome});
        if (outcome.status == Status::Pass) ++passed;
        if (outcome.status == Status::Fail) ++failed;
    }

    std::string text;
    if (options.format == Format::Json) {
        appendJson(text, options, results, passed, failed);
    } else {
        appendTable(text, options, results);
        int notes = 0, skipped = 0;
        for (const Result& result : results) {
            notes += result.outcome.status == Status::Note;
            skipped += result.outcome.status == Status::Skip;
        }
        text += std::to_string(results.size()) + " checks: " + std::to_string(passed) +
                " passed, " + std::to_string(failed) + " failed, " + std::to_string(notes) +
                " notes, " + std::to_string(skipped) + " skipped\n";
    }
    callbookhost::Output out(false);
    out.write(text);
    if (!out.close()) {
        complain(out.error());
        return kExitIoError;
    }
    return failed > 0 ? kExitFailed : 0;
}

}  // namespace
}  // namespace callbookcheck

int main(int argc, char** argv) {
    return callbookcheck::run(argc, argv);
}
