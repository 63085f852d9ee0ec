#include "fill_log.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include "cli.hpp"
#include "exit_status.hpp"
#include "output.hpp"
#include "standard_streams.hpp"
#include "text.hpp"

namespace callbookhost {

LogFill::LogFill(const char* program, AdifRun run) : program_(program), run_(std::move(run)) {
    if (run_.output == "-") run_.output.clear();
}

LogFill::~LogFill() {
    if (ownInput_ && input_ != nullptr) std::fclose(input_);
    if (standardOutput_ != nullptr) std::fclose(standardOutput_);
}

int LogFill::prepare() {
    const std::string name = run_.input == "-" ? "standard input" : terminalPath(run_.input);
    if (run_.input == "-") {
        input_ = stdin;
#if defined(_WIN32)
        _setmode(_fileno(stdin), _O_BINARY);
#endif
    } else {
        errno = 0;
        input_ = std::fopen(run_.input.c_str(), "rb");
        if (input_ == nullptr) {
            complain(program_, "cannot open " + name + ": " + std::strerror(errno));
            return kExitNoInput;
        }
        ownInput_ = true;
    }
    inputIdentity_ = platform::identifyStream(input_);

    if (run_.output.empty()) {
        // The log would go nowhere.
        if (standardStreamWasClosed(1)) {
            complain(program_,
                     std::string("cannot write standard output: ") + std::strerror(EBADF));
            return kExitIoError;
        }
        std::string error;
        standardOutput_ = takeStandardOutput(run_.quiet, error);
        if (standardOutput_ == nullptr) {
            complain(program_, error);
            return kExitOsError;
        }
        return 0;
    }
    file_ = std::make_unique<ReplacingFile>(run_.output);
    const int status = file_->open();
    if (status != 0) complain(program_, file_->error());
    return status;
}

bool LogFill::unchangedInput() const {
    // Only a file has a state to compare; a pipe's is what was read.
    if (!inputIdentity_.regular) return true;
    // A file named is also still the one at its path (not replaced by a program that
    // saves by renaming).
    return inputIdentity_.unchanged(platform::identifyStream(input_)) &&
           (run_.input == "-" || inputIdentity_.unchanged(platform::identifyPath(run_.input)));
}

int LogFill::run(LookupFn lookup) {
    const std::string name = run_.input == "-" ? "standard input" : terminalPath(run_.input);
    // An empty log never replaces one with contacts in it.
    const int first = std::getc(input_);
    if (first != EOF) {
        std::ungetc(first, input_);
    } else if (!std::ferror(input_) && file_ != nullptr && file_->replacesContent()) {
        complain(program_,
                 name + " is empty; " + terminalPath(run_.output) + " was left as it was");
        return kExitNoInput;
    }

    if (file_ == nullptr) {
        Output out(standardOutput_, "standard output");
        const int status = fillStream(program_, run_, lookup, input_, out);
        if (!out.close() && status <= LookupBufferTooSmall) {
            complain(program_, out.error());
            return kExitIoError;
        }
        return status;
    }

    Output out(file_->stream(), terminalPath(run_.output));
    const int status = fillStream(program_, run_, lookup, input_, out);
    if (status > LookupBufferTooSmall) return status;  // the file removes what it wrote
    if (!out.close() || !file_->flush()) {
        complain(program_, out.failed() ? out.error() : file_->error());
        return kExitIoError;
    }
    // Another program that wrote the log or OUT while it was filled would lose what it
    // wrote to the rename.
    const bool inputChanged = !unchangedInput();
    if (inputChanged || !file_->unchanged()) {
        const std::string shown = terminalPath(run_.output);
        complain(program_, (inputChanged ? name : shown) +
                               " changed while the log was filled (another program wrote to "
                               "it); " +
                               shown + " was left as it was: run again");
        return kExitTempFail;
    }
    // The input is read to its end; closed before the rename, which Windows refuses for an
    // open file.
    if (ownInput_) std::fclose(input_);
    input_ = nullptr;
    if (!file_->commit()) {
        complain(program_, file_->error());
        return kExitIoError;
    }
    return status;
}

}  // namespace callbookhost
