// How callbook-check and the process that runs one check talk. The child reports a line
// at a time on a channel of its own, never its standard output or error (which go to the
// null device, for a provider to print to or close as it likes): "step TEXT" before each
// risky call, so that a crash can be told where, then "result STATUS DETAIL" (after a
// "value HEX" and an "explains" line when the outcome has them). The fault trap's line,
// "input write|read-past context|callsign HEX", stands in for the result. On Windows
// the child is this program started again, and hidden options carry the check, its
// settings and the report channel; they are accepted there and nowhere else.
#ifndef ORLIXCALLBOOK_CHECK_CHILD_PROTOCOL_HPP
#define ORLIXCALLBOOK_CHECK_CHILD_PROTOCOL_HPP

#include <cstdint>
#include <string>
#include <vector>

#include "framework.hpp"
#include "options.hpp"

namespace callbookcheck {

std::string stepLine(const std::string& what);
std::string resultLine(const Outcome& outcome);

struct Report {
    Outcome outcome{Status::Fail, "no result"};
    bool ended = false;            // a result line came
    std::string lastStep;          // the last step reported, if any
    std::string stepBeforeResult;  // the step the check was at when it ended
    // The fault trap's line, when it came: a write into an input or a read past its NUL.
    bool inputFault = false;
    bool inputWritten = false;  // else read past its NUL
    std::string inputKind;      // "context" or "callsign"
    std::string inputText;      // its first bytes
};
Report parseReport(const std::string& text);

#if defined(_WIN32)
// What a restarted child is asked to do.
struct ChildRequest {
    const Check* check = nullptr;
    std::uintptr_t reportHandle = 0;
};

// The hidden options, for the program's option table; their ids start at kChildOptionId.
constexpr int kChildOptionId = 1000;
const std::vector<callbookhost::OptionEntry>& childOptions();

// Applies one hidden option; an error message, empty on success.
std::string applyChildOption(const callbookhost::ParsedOption& option, Settings& settings,
                             ChildRequest& request);

// The arguments a child is started with (after the program's own path).
std::vector<std::string> childArguments(const Check& check, const Settings& settings,
                                        std::uintptr_t reportHandle);
#endif

// Hex of each byte, and back: callsigns and contexts reach a restarted child this way,
// untouched by any code page.
std::string toHex(const std::string& bytes);
bool fromHex(const std::string& hex, std::string& bytes);

}  // namespace callbookcheck

#endif  // ORLIXCALLBOOK_CHECK_CHILD_PROTOCOL_HPP
