#include "adif_log.hpp"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include "adif.hpp"
#include "answer_cache.hpp"
#include "asker.hpp"
#include "cli.hpp"
#include "output.hpp"
#include "read_ahead.hpp"
#include "replacing_file.hpp"
#include "station.hpp"
#include "terminal.hpp"
#include "text.hpp"

namespace callbookhost {
namespace {

// The answers are forgotten whole past this, so that a log of millions of distinct
// callsigns still runs in bounded memory.
constexpr std::size_t kCacheLimit = 32u << 20;
// The filled log is written in blocks of about this size.
constexpr std::size_t kBlock = 1u << 20;
// The units read at once; how many contacts ahead a callsign's cache slot is fetched (its
// answer half as far ahead, once the slot is there).
constexpr std::size_t kBatch = 512;
constexpr std::size_t kAhead = 8;

class LogFiller {
  public:
    LogFiller(const char* program, const AdifRun& run, LookupFn lookup, Output& out)
        : program_(program),
          run_(run),
          out_(out),
          name_(run.input == "-" ? "standard input" : terminalPath(run.input)),
          asker_(lookup, {run.context, run.bufferSize, run.bufferSizeGiven, run.quiet},
                 [this](const std::string& message) { warn(message); }) {}

    int fill(std::FILE* input) {
        if (!asker_.allocate()) return kExitOsError;
        // The first block is read here, to refuse an XML log before anything is written.
        std::string head(1 << 16, '\0');
        std::size_t headSize = 0, headServed = 0;
        if (!readFrom(input, &head[0], head.size(), headSize)) return readError();
        head.resize(headSize);
        if (isXml(head)) {
            complain(program_,
                     name_ + ": an XML log (.adx) is not read; only ADIF (.adi) logs are");
            return kExitDataError;
        }
        AdifReader reader([&](char* into, std::size_t size, std::size_t& got) {
            if (headServed < head.size()) {
                got = std::min(size, head.size() - headServed);
                std::memcpy(into, head.data() + headServed, got);
                headServed += got;
                return true;
            }
            return readFrom(input, into, size, got);
        });
        progressShown_ = false;
        started_ = std::chrono::steady_clock::now();
        terminal_ = isTerminal(stderr);

        // The log is read a batch ahead on a thread of its own; each batch's callsigns
        // are known before the first of its contacts is filled, so their answers can be
        // fetched ahead.
        ReadAhead ahead(reader, kBatch);
        int status = 0;
        while (const ReadAhead::Batch* batch = ahead.next()) {
            const std::size_t count = batch->count;
            const ReadAhead::Call* const calls = batch->calls.data();
            for (std::size_t i = 0; i < count && i < kAhead; ++i)
                if (calls[i].asked) cache_.prefetchSlot(calls[i].hash);
            for (std::size_t i = 0; i < count; ++i) {
                const AdifUnit& unit = batch->units[i];
                if (i + kAhead < count && calls[i + kAhead].asked)
                    cache_.prefetchSlot(calls[i + kAhead].hash);
                if (i + kAhead / 2 < count && calls[i + kAhead / 2].asked)
                    cache_.prefetchEntry(calls[i + kAhead / 2].hash);
                if (unit.kind != AdifUnit::Kind::Record) {
                    pending_ += unit.bytes;
                } else {
                    ++contacts_;
                    const int result = fillContact(unit, calls[i]);
                    if (result > LookupBufferTooSmall) {
                        writePending();
                        return endProgress(result);
                    }
                    if (result != LookupFound && result != LookupNotFound && status == 0)
                        status = result;
                    if ((contacts_ & 255) == 0) showProgress();
                }
                // On a terminal each contact is shown as soon as it is filled.
                if ((pending_.size() >= kBlock || out_.terminal()) && !writePending()) break;
            }
            if (out_.failed()) break;
        }
        ahead.finish();
        writePending();
        endProgress(0);
        if (reader.readFailed()) return readError();
        if (!reader.error().empty()) {
            complain(program_,
                     name_ + ":" + std::to_string(reader.errorLine()) + ": " + reader.error());
            return kExitDataError;
        }
        if (out_.failed()) {
            complain(program_, out_.error());
            return kExitIoError;
        }
        if (!run_.quiet)
            complain(program_, name_ + ": " + std::to_string(contacts_) + " contacts read, " +
                                   std::to_string(asked_) + " callsigns asked, " +
                                   std::to_string(found_) + " found, " +
                                   std::to_string(fieldsFilled_) + " fields filled" +
                                   warningCount());
        return status;
    }

  private:
    bool readFrom(std::FILE* input, char* into, std::size_t size, std::size_t& got) {
        errno = 0;
        got = std::fread(into, 1, size, input);
        if (got < size && std::ferror(input)) {
            readErrno_ = errno;
            return false;
        }
        return true;
    }

    int readError() {
        endProgress(0);
        complain(program_, "cannot read " + name_ + ": " +
                               (readErrno_ != 0 ? std::strerror(readErrno_) : "read error"));
        return kExitIoError;
    }

    static bool isXml(std::string_view head) {
        if (head.compare(0, 3, "\xEF\xBB\xBF") == 0) head.remove_prefix(3);
        while (!head.empty() && std::strchr(" \t\r\n", head.front()) != nullptr)
            head.remove_prefix(1);
        return head.size() >= 5 && sameName(head.substr(0, 5), "<?XML");
    }

    // Fills one contact and adds it to what is to be written; returns the lookup's result
    // (LookupNotFound when nothing was asked), or an answer outside the results, which ends the
    // run.
    int fillContact(const AdifUnit& unit, const ReadAhead::Call& call) {
        if (!call.asked) {
            pending_ += unit.bytes;
            return LookupNotFound;
        }
        if (!cache_.find(call.text, call.hash, answer_)) {
            const int result = ask(unit, call.text);
            if (result > LookupBufferTooSmall) return result;
            if (result != LookupFound) values_.clear();
            cache_.insert(call.text, result, values_);
            if (!cache_.find(call.text, call.hash, answer_)) {
                // Too long a callsign to keep: answered from what was just asked.
                answer_.result = result;
                answer_.count = 0;
                for (const StationValue& value : values_)
                    answer_.values[answer_.count++] = {value.field, value.value, {}};
            }
        }
        int written = 0;
        if (answer_.result == LookupFound)
            written = fillRecord(unit, answer_.values, answer_.count, run_.overwrite, pending_);
        fieldsFilled_ += static_cast<unsigned long>(written);
        if (written == 0) pending_ += unit.bytes;
        return answer_.result;
    }

    // Asks the module for `call`, leaving its station fields in values_.
    int ask(const AdifUnit& unit, const std::string& call) {
        ++asked_;
        values_.clear();
        // Where a message is about, "log.adi:12: DL1ABC", put together only for one.
        const Asker::Where where = [&] {
            return name_ + ":" + std::to_string(unit.lineAt(contactLine(unit))) + ": " +
                   shownCallsign(call);
        };
        const int result = asker_.ask(call, where);
        if (result == LookupFound) {
            ++found_;
            asker_.stationValues(values_, call, where, "not filled");
        } else if (result == LookupNoContext || result == LookupBufferTooSmall) {
            asker_.warn(call, where, Asker::reason(result));
        }
        return result;
    }

    // ", 3 warnings" for the summary, when there were any.
    std::string warningCount() const {
        const unsigned long count = asker_.warnings();
        if (count == 0) return {};
        return ", " + std::to_string(count) + (count == 1 ? " warning" : " warnings");
    }

    // Writes what the run has filled so far; false once a write has failed.
    bool writePending() {
        if (!pending_.empty()) out_.write(pending_);
        pending_.clear();
        out_.flushIfTerminal();
        return !out_.failed();
    }

    static std::size_t contactLine(const AdifUnit& unit) {
        for (const AdifField& field : unit.fields)
            if (sameName(unit.name(field), "CALL")) return field.tag;
        return 0;
    }

    void warn(const std::string& message) {
        endProgress(0);
        complain(program_, message);
    }

    // A line of progress on a terminal, for a run that takes more than a second.
    void showProgress() {
        if (!terminal_) return;
        const auto now = std::chrono::steady_clock::now();
        if (now - started_ < std::chrono::seconds(1) ||
            (progressShown_ && now - lastProgress_ < std::chrono::milliseconds(250)))
            return;
        lastProgress_ = now;
        progressShown_ = true;
        std::fprintf(stderr, "\r%s: %lu contacts done", program_, contacts_);
        std::fflush(stderr);
    }

    int endProgress(int status) {
        if (progressShown_) std::fputs("\r\x1b[K", stderr);
        progressShown_ = false;
        return status;
    }

    const char* program_;
    const AdifRun& run_;
    Output& out_;
    std::string name_;
    Asker asker_;
    std::string pending_;  // the log as filled, written a block at a time
    std::vector<StationValue> values_;
    AnswerCache cache_{kCacheLimit};
    AnswerCache::Answer answer_;
    int readErrno_ = 0;
    unsigned long contacts_ = 0, asked_ = 0, found_ = 0, fieldsFilled_ = 0;
    bool terminal_ = false, progressShown_ = false;
    std::chrono::steady_clock::time_point started_, lastProgress_;
};

}  // namespace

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
        const int status = LogFiller(program, run, lookup, out).fill(input);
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
    const int status = LogFiller(program, run, lookup, out).fill(input);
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
