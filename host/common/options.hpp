// One command-line parser for the host programs, driven by each program's table of
// options: "--name=value", "--name value", a short alias such as -h, and "--" ending the
// options. An option that takes a value may be given once, unless its entry says it is
// repeatable; a flag given twice is the flag. The same table writes the options part of the
// program's --help, so the help cannot name an option the parser does not take, or miss one it
// does.
#ifndef ORLIXCALLBOOK_HOST_OPTIONS_HPP
#define ORLIXCALLBOOK_HOST_OPTIONS_HPP

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace callbookhost {

struct OptionEntry {
    int id;                   // the program's own number for the option
    const char* name;         // the long name with its dashes, e.g. "--module"
    char shortName;           // e.g. 'h' for -h, or 0
    const char* valueName;    // e.g. "PATH" for an option that takes a value; null for a flag
    const char* help;         // the help text, lines separated by '\n'; null hides the option
    bool repeatable = false;  // a value option that may be given more than once
};

// Where an option's help text starts on its line, and how wide the text may be.
constexpr std::size_t kHelpColumn = 21;
constexpr std::size_t kHelpTextWidth = 58;
static_assert(kHelpColumn + kHelpTextWidth <= 80, "help lines fit 80 columns");

struct ParsedOption {
    const OptionEntry* entry;
    std::string value;  // empty for a flag
};

struct CommandLine {
    std::vector<ParsedOption> options;  // in the order given
    std::vector<std::string> operands;  // "-", "" and everything after "--" included
};

// Splits argv by `table`. Returns an error message for the user ("unknown option -x",
// "--module needs a value", "option --help takes no value", "--adif is given more than
// once"), empty on success.
std::string parseCommandLine(int argc, char** argv, const std::vector<OptionEntry>& table,
                             CommandLine& parsed);

// The options part of a --help text: one entry per option that has help, its label
// ("  -h, --help", "  --module PATH") and the text from column 21.
std::string optionsHelp(const std::vector<OptionEntry>& table);

// `text` broken into lines of at most `width` characters at blanks (a word longer than
// that on a line of its own), each line ending in '\n'.
std::string wrapped(std::string_view text, std::size_t width);

// `text` as an int from `low` to `high`: optional sign, decimal digits, nothing else.
bool parseInt(const std::string& text, long long low, long long high, int& value);

}  // namespace callbookhost

#endif  // ORLIXCALLBOOK_HOST_OPTIONS_HPP
