// The host programs' command-line parser: how options and operands are split, an option
// that takes one value given twice, and the help text it writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "options.hpp"

namespace callbookhost {
namespace {

enum { kModule, kCheck, kQuiet, kHelp };

// Only --check ends in true, which lets it be given again. A null value name marks a flag, which
// takes no value.
const std::vector<OptionEntry> kTable = {
    {kModule, "--module", 0, "PATH", "module to load"},
    {kCheck, "--check", 0, "NAME", "run only the named check", true},
    {kQuiet, "--quiet", 'q', nullptr, "say less"},
    {kHelp, "--help", 'h', nullptr, "show this"},
};

struct Parsed {
    std::string error;
    CommandLine line;
};

// The program name goes in before the pointers are taken, since inserting later would move the
// strings they point to. The words are a copy because argv needs writable characters.
Parsed parse(std::vector<std::string> words) {
    words.insert(words.begin(), "program");
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(&word[0]);
    Parsed parsed;
    parsed.error =
        parseCommandLine(static_cast<int>(argv.size()), argv.data(), kTable, parsed.line);
    return parsed;
}

// The same value twice is refused too, as is an empty one: being given counts, not what the value
// is.
TEST(CommandLine, AValueOptionGivenTwiceIsRefusedHoweverItIsSpelt) {
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"--module", "a", "--module", "b"},
          {"--module=a", "--module", "b"},
          {"--module=a", "x", "--module=a"},
          {"--module", "", "--module="}}) {
        const Parsed parsed = parse(words);
        EXPECT_EQ(parsed.error, "--module is given more than once") << words[0] << words[1];
    }
}

TEST(CommandLine, ARepeatableOptionAndAFlagMayBeGivenAgain) {
    const Parsed parsed = parse({"--check", "a", "-q", "--check=b", "--quiet", "--module", "m"});
    ASSERT_EQ(parsed.error, "");
    // Flags take a place in the list as well, so the values stand at 0, 2 and 4, with -q at 1 and
    // --quiet at 3.
    ASSERT_EQ(parsed.line.options.size(), 5u);
    EXPECT_EQ(parsed.line.options[0].value, "a");
    EXPECT_EQ(parsed.line.options[2].value, "b");
    EXPECT_EQ(parsed.line.options[4].value, "m");
}

// Were the second --module read as an option, this would fail as a repeat. The "--" itself is not
// kept as an operand.
TEST(CommandLine, AfterTheEndOfOptionsNothingIsAnOption) {
    const Parsed parsed = parse({"--module", "a", "--", "--module", "b"});
    ASSERT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.line.options.size(), 1u);
    EXPECT_EQ(parsed.line.operands, (std::vector<std::string>{"--module", "b"}));
}

TEST(CommandLine, OtherErrors) {
    EXPECT_EQ(parse({"--frob"}).error, "unknown option --frob");
    EXPECT_EQ(parse({"--module"}).error, "--module needs a value");
    EXPECT_EQ(parse({"--help=1"}).error, "option --help takes no value");
}

// "aa bb cc" is exactly 8 long and fits in 8, while at 6 the third word doesn't. A word longer
// than the width stays whole, runs of blanks shrink to one, and empty text gives no line at all.
TEST(Wrapped, BreaksAtBlanksWithinTheWidth) {
    EXPECT_EQ(wrapped("aa bb cc dd", 5), "aa bb\ncc dd\n");
    EXPECT_EQ(wrapped("aa bb cc dd", 6), "aa bb\ncc dd\n");
    EXPECT_EQ(wrapped("aa bb cc dd", 8), "aa bb cc\ndd\n");
    EXPECT_EQ(wrapped("averylongword b", 4), "averylongword\nb\n");
    EXPECT_EQ(wrapped("  a  b ", 10), "a b\n");
    EXPECT_EQ(wrapped("", 10), "");
}

// Both texts start after 21 characters: a label of 15 with its indent gets 6 blanks, one of 13
// gets 8.
TEST(OptionsHelp, EachShownOptionHasItsLabelAndText) {
    const std::string help = optionsHelp(kTable);
    EXPECT_NE(help.find("  --module PATH      module to load\n"), std::string::npos) << help;
    EXPECT_NE(help.find("  -q, --quiet        say less\n"), std::string::npos) << help;
}

}  // namespace
}  // namespace callbookhost
