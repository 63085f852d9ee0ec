#include "adif.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "text.hpp"

namespace callbookhost {
namespace {

// How far past a '<' a tag is looked for: a name, a LENGTH and a type fit well inside.
constexpr std::size_t kTagWindow = 1024;
constexpr std::size_t kMaxLengthDigits = 15;
constexpr std::size_t kFirstBlock = 1 << 20;

// What ends each part of a tag "<NAME:LENGTH:TYPE>", a bit each.
enum : unsigned char { kEndsName = 1, kEndsLength = 2, kEndsType = 4 };

struct TagBytes {
    unsigned char ends[256] = {};
    constexpr TagBytes() {
        mark(":><\t\r\n ", kEndsName);
        mark(":><\r\n", kEndsLength);
        mark("><\r\n", kEndsType);
    }
    constexpr void mark(std::string_view bytes, unsigned char part) {
        for (char c : bytes) ends[static_cast<unsigned char>(c)] |= part;
    }
    bool end(char c, unsigned char part) const {
        return (ends[static_cast<unsigned char>(c)] & part) != 0;
    }
};
constexpr TagBytes kTagBytes;
static_assert(kTagBytes.ends[static_cast<unsigned char>(':')] == (kEndsName | kEndsLength));

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool blanksOnly(std::string_view text) {
    return std::all_of(text.begin(), text.end(), isBlank);
}

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string shown(std::string_view text) {
    std::string out = "'";
    appendTerminalText(out, text.substr(0, 20));
    return out + (text.size() > 20 ? "...'" : "'");
}

// The line feeds in bytes[0, size): a unit holds few, and memchr skips to each.
long linesIn(const char* bytes, std::size_t size) {
    long lines = 0;
    const char* end = bytes + size;
    for (const char* at = bytes; at < end; ++lines) {
        at = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
        if (at == nullptr) break;
        ++at;
    }
    return lines;
}

// `number` in decimal, written into `digits`.
std::string_view decimal(char (&digits)[24], std::size_t number) {
    return {digits,
            static_cast<std::size_t>(std::to_chars(digits, digits + 24, number).ptr - digits)};
}

// The parts of a record being written, copied into `out` a batch at a time: one growth
// of the output and one copy a part, where appending each part would check and grow the
// output each time.
class Pieces {
  public:
    explicit Pieces(std::string& out) : out_(out) {}

    void add(std::string_view piece) {
        if (piece.empty()) return;  // may have no data pointer, which memcpy must not get
        // A part that goes on where the last one ends in memory lengthens it.
        if (count_ > 0 && parts_[count_ - 1].data + parts_[count_ - 1].size == piece.data()) {
            parts_[count_ - 1].size += piece.size();
        } else {
            if (count_ == kCapacity) flush();
            parts_[count_++] = {piece.data(), piece.size()};
        }
        size_ += piece.size();
    }

    // Copies the parts added since the last flush; they must still be there.
    void flush() {
        const std::size_t start = out_.size();
        out_.resize(start + size_);
        char* to = &out_[start];
        for (std::size_t i = 0; i < count_; ++i) {
            std::memcpy(to, parts_[i].data, parts_[i].size);
            to += parts_[i].size;
        }
        count_ = size_ = 0;
    }

  private:
    static constexpr std::size_t kCapacity = 64;

    // Left uninitialised: only the first count_ are ever read.
    struct Part {
        const char* data;
        std::size_t size;
    };
    std::string& out_;
    Part parts_[kCapacity];
    std::size_t count_ = 0, size_ = 0;
};

}  // namespace

bool sameName(std::string_view name, std::string_view upperName) {
    if (name.size() != upperName.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (upper(name[i]) != upperName[i]) return false;
    return true;
}

long AdifUnit::lineAt(std::size_t offset) const {
    return line + linesIn(bytes.data(), std::min(offset, bytes.size()));
}

AdifReader::AdifReader(Source source) : source_(std::move(source)), buffer_(kFirstBlock) {}

bool AdifReader::fillTo(std::size_t count) {
    while (available() < count) {
        if (ended_) return false;
        if (start_ + count > buffer_.size()) {
            if (holding_) {
                stalled_ = true;
                return false;
            }
            // Keep only the unit being read, at the front; grow for a unit larger than
            // the buffer, step by step so that a LENGTH far beyond the file costs no more
            // than the file.
            if (start_ > 0) {
                std::memmove(buffer_.data(), buffer_.data() + start_, available());
                filled_ -= start_;
                start_ = 0;
            }
            if (count > buffer_.size() && filled_ == buffer_.size())
                buffer_.resize(buffer_.size() * 2);
        }
        std::size_t got = 0;
        if (!source_(buffer_.data() + filled_, buffer_.size() - filled_, got)) {
            readFailed_ = ended_ = true;
            return false;
        }
        if (got == 0) {
            ended_ = true;
            return false;
        }
        filled_ += got;
    }
    return true;
}

bool AdifReader::fail(AdifUnit& unit, std::size_t offset, std::string message) {
    unit.bytes = std::string_view(at(0), available());
    error_ = std::move(message);
    errorLine_ = unit.lineAt(offset);
    return false;
}

bool AdifReader::next(AdifUnit& unit) {
    if (finished_ || readFailed_ || !error_.empty()) return false;
    line_ += linesIn(at(0), consumed_);
    start_ += consumed_;
    consumed_ = 0;

    unit.fields.clear();
    unit.eor = std::string_view::npos;
    unit.line = line_;
    unit.bytes = {};
    // Before the header is decided, a malformed tag may be the header's free text: it is
    // an error only if no <EOH> follows before the first <EOR>.
    std::size_t malformedAt = std::string_view::npos;
    std::string malformed;
    std::size_t pos = 0;
    std::size_t end = 0;
    AdifUnit::Kind kind = AdifUnit::Kind::Record;

    for (;;) {
        // The next '<': most often the very next byte, or the one after a blank.
        std::size_t lt = std::string_view::npos;
        for (;;) {
            const char* bytes = at(0);
            if (pos + 1 < available() && (bytes[pos] == '<' || bytes[pos + 1] == '<')) {
                lt = bytes[pos] == '<' ? pos : pos + 1;
                break;
            }
            const void* hit =
                pos < available() ? std::memchr(bytes + pos, '<', available() - pos) : nullptr;
            if (hit != nullptr) {
                lt = static_cast<std::size_t>(static_cast<const char*>(hit) - bytes);
                break;
            }
            pos = available();
            if (!ensure(pos + 1)) break;
        }
        if (readFailed_ || stalled_) return false;
        if (lt == std::string_view::npos) {  // the end of the log
            end = available();
            finished_ = true;
            kind = unit.fields.empty() ? AdifUnit::Kind::Trailer : AdifUnit::Kind::Record;
            break;
        }

        ensure(lt + kTagWindow);
        if (readFailed_ || stalled_) return false;
        const char* bytes = at(0);  // until the next ensure()
        const std::size_t limit = std::min(available(), lt + kTagWindow);
        std::size_t i = lt + 1;
        while (i < limit && !kTagBytes.end(bytes[i], kEndsName)) ++i;
        if (i == limit || i == lt + 1 || (bytes[i] != ':' && bytes[i] != '>')) {
            pos = lt + 1;  // a '<' that opens no tag is text
            continue;
        }
        const std::size_t nameLength = i - lt - 1;
        auto name = [&] { return std::string_view(at(lt + 1), nameLength); };
        const bool endsHeader = nameLength == 3 && !headerDecided_ && sameName(name(), "EOH");
        const bool endsRecord = nameLength == 3 && sameName(name(), "EOR");
        if (bytes[i] == '>') {
            if (endsHeader || endsRecord) {
                end = i + 1;
                kind = endsHeader ? AdifUnit::Kind::Header : AdifUnit::Kind::Record;
                if (endsRecord) unit.eor = lt;
                break;
            }
            pos = i + 1;  // a tag with no length, such as <EOF>, is text
            continue;
        }

        const std::size_t lengthStart = i + 1;
        std::size_t j = lengthStart;
        std::size_t length = 0;
        bool digits = true;
        for (; j < limit && !kTagBytes.end(bytes[j], kEndsLength); ++j) {
            const unsigned digit = static_cast<unsigned char>(bytes[j]) - '0';
            digits = digits && digit <= 9;
            length = length * 10 + digit;
        }
        std::size_t typeStart = 0, typeLength = 0, gt = j;
        if (j < limit && bytes[j] == ':') {
            typeStart = j + 1;
            gt = typeStart;
            while (gt < limit && !kTagBytes.end(bytes[gt], kEndsType)) ++gt;
            typeLength = gt - typeStart;
        }
        const std::size_t lengthDigits = j - lengthStart;
        if (gt >= limit || bytes[gt] != '>' || !digits || lengthDigits == 0 ||
            lengthDigits > kMaxLengthDigits) {
            const std::string_view lengthText(bytes + lengthStart, lengthDigits);
            std::string problem;
            if (gt >= limit && limit == available())
                problem = "the tag <" + terminalText(name()) + ": runs past the end of the file";
            else if (gt >= limit || bytes[gt] != '>')
                problem = "the tag <" + terminalText(name()) + ": has no '>'";
            else if (!digits || lengthDigits == 0)
                problem = "the LENGTH of " + terminalText(name()) +
                          " is not a number: " + shown(lengthText);
            else
                problem = "the data of " + terminalText(name()) + " (" + std::string(lengthText) +
                          " bytes) runs past the end of the file";
            if (headerDecided_) return fail(unit, lt, problem);
            if (malformedAt == std::string_view::npos) {
                malformedAt = lt;
                malformed = problem;
            }
            pos = lt + 1;
            continue;
        }

        const std::size_t data = gt + 1;
        if (!ensure(data + length)) {
            if (readFailed_ || stalled_) return false;
            return fail(unit, lt,
                        "the data of " + terminalText(name()) + " (" + std::to_string(length) +
                            " bytes) runs past the end of the file");
        }
        if (endsHeader || endsRecord) {
            end = data + length;
            kind = endsHeader ? AdifUnit::Kind::Header : AdifUnit::Kind::Record;
            if (endsRecord) unit.eor = lt;
            break;
        }
        unit.fields.push_back({lt, nameLength, typeStart, typeLength, data, length});
        pos = data + length;
    }

    if (kind == AdifUnit::Kind::Header) {
        headerDecided_ = true;
    } else if (!headerDecided_) {
        headerDecided_ = true;
        if (malformedAt != std::string_view::npos) return fail(unit, malformedAt, malformed);
    }
    if (end == 0) return false;
    unit.kind = kind;
    unit.bytes = std::string_view(at(0), end);
    consumed_ = end;
    return true;
}

std::size_t AdifReader::next(std::vector<AdifUnit>& units, std::size_t most) {
    if (units.size() < most) units.resize(most);
    std::size_t count = 0;
    while (count < most) {
        // Past the first unit nothing may move: a unit that is not whole in the buffer is
        // left for the next call, which reads on.
        holding_ = count > 0;
        const bool read = next(units[count]);
        holding_ = stalled_ = false;
        if (!read) break;
        ++count;
    }
    return count;
}

bool contactCall(const AdifUnit& record, std::string& call) {
    const AdifField* found = nullptr;
    const char* const bytes = record.bytes.data();
    for (const AdifField& field : record.fields) {
        if (field.nameLength != 4) continue;
        const char* name = bytes + field.tag + 1;
        if (upper(name[0]) != 'C' || upper(name[1]) != 'A' || upper(name[2]) != 'L' ||
            upper(name[3]) != 'L')
            continue;
        if (found != nullptr) return false;
        found = &field;
    }
    if (found == nullptr) return false;
    const char* begin = bytes + found->data;
    const char* end = begin + found->dataLength;
    while (begin < end && isBlank(*begin)) ++begin;
    while (end > begin && isBlank(end[-1])) --end;
    call.assign(begin, end);
    for (char& c : call) c = upper(c);
    return !call.empty();
}

int fillRecord(const AdifUnit& record, const StationView* values, std::size_t count, bool overwrite,
               std::string& out) {
    if (record.fields.empty() || count == 0) return 0;
    const AdifField* const fields = record.fields.data();
    const std::size_t fieldCount = record.fields.size();
    // Which of the record's fields are station fields, and what the contact has of each.
    constexpr int kNone = -1;
    int station[64];
    const std::size_t classified = std::min<std::size_t>(fieldCount, 64);
    bool hasData[kStationFieldCount] = {};
    // How many times the contact has each, and where the last of them is.
    std::size_t copies[kStationFieldCount] = {}, where[kStationFieldCount] = {};
    for (std::size_t i = 0; i < fieldCount; ++i) {
        const AdifField& field = fields[i];
        StationField which;
        const int index =
            stationFieldNamed(record.name(field), which) ? static_cast<int>(which) : kNone;
        if (i < classified) station[i] = index;
        if (index == kNone) continue;
        hasData[index] = hasData[index] || field.dataLength > 0;
        ++copies[index];
        where[index] = i;
    }
    auto stationOf = [&](std::size_t i) {
        StationField which;
        if (i < classified) return station[i];
        return stationFieldNamed(record.name(fields[i]), which) ? static_cast<int>(which) : kNone;
    };

    const StationView* rewrite[kStationFieldCount];  // the new values of fields rewritten
    bool rewritten[kStationFieldCount] = {};
    const StationView* added[kStationFieldCount];
    std::size_t addedCount = 0;
    int filled = 0;
    // LAT and LON are one location: where the contact keeps either, neither is filled.
    const int lat = static_cast<int>(kLatitudeField), lon = static_cast<int>(kLongitudeField);
    const bool locationKept = !overwrite && (hasData[lat] || hasData[lon]);
    for (std::size_t v = 0; v < count; ++v) {
        const int index = static_cast<int>(values[v].field);
        if (locationKept && (index == lat || index == lon)) continue;
        if (copies[index] == 0) {
            if (addedCount < kStationFieldCount) added[addedCount++] = &values[v];
            ++filled;
        } else if (!hasData[index] || overwrite) {
            // A field the contact has once is the one to compare; copies of it, every one.
            bool differs =
                copies[index] == 1 && record.data(fields[where[index]]) != values[v].value;
            for (std::size_t i = 0; i < fieldCount && copies[index] > 1 && !differs; ++i)
                differs = stationOf(i) == index && record.data(fields[i]) != values[v].value;
            if (!differs) continue;
            rewrite[index] = &values[v];
            rewritten[index] = true;
            ++filled;
        }
    }
    if (filled == 0) return 0;

    // New fields are separated as the record separates its own: by the last gap between
    // two fields that holds only blanks and line breaks; else by those before <EOR>; by
    // nothing when every field stands right after the one before; else by a blank.
    const std::string_view bytes = record.bytes;
    const AdifField& last = fields[fieldCount - 1];
    const bool terminated = record.eor != std::string_view::npos;
    const std::string_view trailing =
        bytes.substr(last.end(), (terminated ? record.eor : bytes.size()) - last.end());
    std::string_view separator;
    bool seen = false, allAdjacent = trailing.empty();
    for (std::size_t i = fieldCount; i-- > 1;) {
        const std::string_view gap =
            bytes.substr(fields[i - 1].end(), fields[i].tag - fields[i - 1].end());
        allAdjacent = allAdjacent && gap.empty();
        if (!gap.empty() && blanksOnly(gap)) {
            separator = gap;
            seen = true;
            break;  // allAdjacent no longer matters
        }
    }
    if (!seen && !trailing.empty() && blanksOnly(trailing)) {
        separator = trailing;
    } else if (!seen && !(allAdjacent && fieldCount > 1)) {
        separator = " ";
    }

    char lengths[kStationFieldCount][24];
    Pieces pieces(out);
    std::size_t at = 0;
    for (std::size_t i = 0; i < fieldCount; ++i) {
        const int index = stationOf(i);
        if (index == kNone || !rewritten[index]) continue;
        const AdifField& field = fields[i];
        pieces.add(bytes.substr(at, field.tag - at + 1 + field.nameLength + 1));  // to the ':'
        pieces.add(decimal(lengths[index], rewrite[index]->value.size()));
        if (field.typeLength > 0) pieces.add(bytes.substr(field.type - 1, field.typeLength + 1));
        pieces.add(">");
        pieces.add(rewrite[index]->value);
        at = field.end();
    }
    const std::size_t insertAt = terminated ? record.eor : last.end();
    pieces.add(bytes.substr(at, insertAt - at));
    const bool separatorFirst = !terminated || trailing.empty();
    for (std::size_t a = 0; a < addedCount; ++a) {
        if (separator == " " && added[a]->blanksAround) {
            // The field and its blank as they stand in the cache: fields added one after
            // another are then copied as one.
            const char* from = added[a]->tagged.data() - (separatorFirst ? 1 : 0);
            pieces.add({from, added[a]->tagged.size() + 1});
            continue;
        }
        if (separatorFirst) pieces.add(separator);
        if (!added[a]->tagged.empty()) {
            pieces.add(added[a]->tagged);
        } else {
            // Not written as a field yet: written now, after what comes before it.
            pieces.flush();
            appendAdifField(out, adifName(added[a]->field), added[a]->value);
        }
        if (!separatorFirst) pieces.add(separator);
    }
    pieces.add(bytes.substr(insertAt));
    pieces.flush();
    return filled;
}

}  // namespace callbookhost
