// Running a program under measure, for the benchmarks that time whole programs: its
// standard input from a file (or left as it is), standard output to /dev/null.
#ifndef ORLIXCALLBOOK_BENCH_CHILD_RUN_HPP
#define ORLIXCALLBOOK_BENCH_CHILD_RUN_HPP

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace orlixbench {

// A fresh folder for a benchmark's files, named after `name`, in $TMPDIR (or /tmp); empty
// when it cannot be made. The caller removes it.
inline std::string makeWorkFolder(const char* name) {
    const char* parent = std::getenv("TMPDIR");
    std::string pattern = std::string(parent != nullptr && *parent != '\0' ? parent : "/tmp") +
                          "/" + name + ".XXXXXX";
    std::vector<char> path(pattern.begin(), pattern.end());
    path.push_back('\0');
    if (mkdtemp(path.data()) == nullptr) return {};
    return path.data();
}

struct Run {
    double seconds = -1;  // wall time; negative when the run failed
    long peakKiB = 0;     // the program's peak resident memory
};

// Runs argv (argv[0] a path), with standard input from `input` when it is not empty.
inline Run timeRun(const std::vector<std::string>& args, const std::string& input = {}) {
    Run run;
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        const int out = open("/dev/null", O_WRONLY);
        if (out < 0 || dup2(out, 1) < 0) _exit(127);
        if (!input.empty()) {
            const int in = open(input.c_str(), O_RDONLY);
            if (in < 0 || dup2(in, 0) < 0) _exit(127);
        }
        std::vector<char*> argv;
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peakKiB = usage.ru_maxrss;
    return run;
}

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace orlixbench

#endif  // ORLIXCALLBOOK_BENCH_CHILD_RUN_HPP
