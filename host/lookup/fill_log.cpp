#include "fill_log.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include "cli.hpp"
#include "output.hpp"
#include "replacing_file.hpp"
#include "text.hpp"

namespace callbookhost {

int fillLog(const char* program, const AdifRun& run, LookupFn lookup) {
    std::FILE* input = stdin;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> opened(nullptr, std::fclose);
    if (run.input == "-") {
#if defined(_WIN32)
        _setmode(_fileno(stdin), _O_BINARY);
#endif
    } else {
        errno = 0;
        opened.reset(std::fopen(run.input.c_str(), "rb"));
        if (!opened) {
            complain(program,
                     "cannot open " + terminalPath(run.input) + ": " + std::strerror(errno));
            return kExitNoInput;
        }
        input = opened.get();
    }

    if (run.output.empty()) {
        Output out(true);
        const int status = fillStream(program, run, lookup, input, out);
        if (!out.close() && status <= LookupBufferTooSmall) {
            complain(program, out.error());
            return kExitIoError;
        }
        return status;
    }

    ReplacingFile file(run.output);
    if (!file.open()) {
        complain(program, file.error());
        return kExitCannotCreate;
    }
    Output out(file.stream(), terminalPath(run.output));
    const int status = fillStream(program, run, lookup, input, out);
    if (status > LookupBufferTooSmall) return status;  // the file removes what it wrote
    if (!out.close()) {
        complain(program, out.error());
        return kExitIoError;
    }
    // The input is read to its end; closed before the rename, which Windows refuses for an
    // open file.
    opened.reset();
    if (!file.commit()) {
        complain(program, file.error());
        return kExitIoError;
    }
    return status;
}

}  // namespace callbookhost
