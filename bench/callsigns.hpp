// Distinct callsigns for the benchmarks' generated tables and logs.
#ifndef ORLIXCALLBOOK_BENCH_CALLSIGNS_HPP
#define ORLIXCALLBOOK_BENCH_CALLSIGNS_HPP

#include <string>

namespace orlixbench {

// The i-th distinct callsign, e.g. "DL4ABC"; from i = 1,406,080 on, with a fourth letter
// ("VK0ZZZZ"), so that any count of stations gets callsigns of its own.
inline std::string callsign(long i) {
    static const char* const prefixes[] = {"DL", "K", "G", "F", "JA", "VK", "PY", "OH"};
    std::string call = prefixes[i % 8];
    call += static_cast<char>('0' + (i / 8) % 10);
    long rest = i / 80;
    for (int letter = 0; letter < 4 && (letter < 3 || rest > 0); ++letter, rest /= 26)
        call += static_cast<char>('A' + rest % 26);
    return call;
}

}  // namespace orlixbench

#endif  // ORLIXCALLBOOK_BENCH_CALLSIGNS_HPP
