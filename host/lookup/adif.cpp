#include "adif.hpp"

#include <algorithm>
#include <cstring>

#include "text.hpp"

namespace callbookhost {
namespace {

// How far past a '<' a tag is looked for: a name, a LENGTH and a type fit well inside.
constexpr std::size_t kTagWindow = 1024;
constexpr std::size_t kMaxLengthDigits = 15;
constexpr std::size_t kFirstBlock = 1 << 20;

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

}  // namespace

bool sameName(std::string_view name, std::string_view upperName) {
    if (name.size() != upperName.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (upper(name[i]) != upperName[i]) return false;
    return true;
}

long AdifUnit::lineAt(std::size_t offset) const {
    const std::string_view before = bytes.substr(0, offset);
    return line + static_cast<long>(std::count(before.begin(), before.end(), '\n'));
}

AdifReader::AdifReader(Source source) : source_(std::move(source)), buffer_(kFirstBlock) {}

bool AdifReader::ensure(std::size_t count) {
    while (available() < count) {
        if (ended_) return false;
        if (start_ + count > buffer_.size()) {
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
    const char* dropped = at(0);
    line_ += static_cast<long>(std::count(dropped, dropped + consumed_, '\n'));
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
        std::size_t lt = std::string_view::npos;
        for (;;) {
            const void* hit =
                pos < available() ? std::memchr(at(pos), '<', available() - pos) : nullptr;
            if (hit != nullptr) {
                lt = static_cast<std::size_t>(static_cast<const char*>(hit) - at(0));
                break;
            }
            pos = available();
            if (!ensure(pos + 1)) break;
        }
        if (readFailed_) return false;
        if (lt == std::string_view::npos) {  // the end of the log
            end = available();
            finished_ = true;
            kind = unit.fields.empty() ? AdifUnit::Kind::Trailer : AdifUnit::Kind::Record;
            break;
        }

        ensure(lt + kTagWindow);
        if (readFailed_) return false;
        const std::size_t limit = std::min(available(), lt + kTagWindow);
        std::size_t i = lt + 1;
        while (i < limit && std::strchr(":><\t\r\n ", *at(i)) == nullptr) ++i;
        if (i == limit || i == lt + 1 || (*at(i) != ':' && *at(i) != '>')) {
            pos = lt + 1;  // a '<' that opens no tag is text
            continue;
        }
        const std::size_t nameLength = i - lt - 1;
        auto name = [&] { return std::string_view(at(lt + 1), nameLength); };
        const bool endsHeader = !headerDecided_ && sameName(name(), "EOH");
        const bool endsRecord = sameName(name(), "EOR");
        if (*at(i) == '>') {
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
        while (j < limit && std::strchr(":><\r\n", *at(j)) == nullptr) ++j;
        std::size_t typeStart = 0, typeLength = 0, gt = j;
        if (j < limit && *at(j) == ':') {
            typeStart = j + 1;
            gt = typeStart;
            while (gt < limit && std::strchr("><\r\n", *at(gt)) == nullptr) ++gt;
            typeLength = gt - typeStart;
        }
        std::string problem;
        const std::string_view lengthText(at(lengthStart), j - lengthStart);
        if (gt >= limit && limit == available()) {
            problem = "the tag <" + terminalText(name()) + ": runs past the end of the file";
        } else if (gt >= limit || *at(gt) != '>') {
            problem = "the tag <" + terminalText(name()) + ": has no '>'";
        } else if (lengthText.empty() ||
                   lengthText.find_first_not_of("0123456789") != std::string_view::npos) {
            problem =
                "the LENGTH of " + terminalText(name()) + " is not a number: " + shown(lengthText);
        } else if (lengthText.size() > kMaxLengthDigits) {
            problem = "the data of " + terminalText(name()) + " (" + std::string(lengthText) +
                      " bytes) runs past the end of the file";
        }
        if (!problem.empty()) {
            if (headerDecided_) return fail(unit, lt, problem);
            if (malformedAt == std::string_view::npos) {
                malformedAt = lt;
                malformed = problem;
            }
            pos = lt + 1;
            continue;
        }

        std::size_t length = 0;
        for (char c : lengthText) length = length * 10 + static_cast<std::size_t>(c - '0');
        const std::size_t data = gt + 1;
        if (!ensure(data + length)) {
            if (readFailed_) return false;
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
        AdifField field;
        field.tag = lt;
        field.nameLength = nameLength;
        field.type = typeStart;
        field.typeLength = typeLength;
        field.data = data;
        field.dataLength = length;
        unit.fields.push_back(field);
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

bool contactCall(const AdifUnit& record, std::string& call) {
    const AdifField* found = nullptr;
    for (const AdifField& field : record.fields) {
        if (!sameName(record.name(field), "CALL")) continue;
        if (found != nullptr) return false;
        found = &field;
    }
    if (found == nullptr) return false;
    std::string_view data = record.data(*found);
    while (!data.empty() && isBlank(data.front())) data.remove_prefix(1);
    while (!data.empty() && isBlank(data.back())) data.remove_suffix(1);
    call.assign(data.begin(), data.end());
    for (char& c : call) c = upper(c);
    return !call.empty();
}

int fillRecord(const AdifUnit& record, const std::vector<StationValue>& values, bool overwrite,
               std::string& out) {
    out.clear();
    if (record.fields.empty()) return 0;
    struct Edit {
        const AdifField* field;
        const std::string* value;
    };
    Edit edits[kStationFieldCount * 4];
    std::size_t editCount = 0;
    const StationValue* added[kStationFieldCount];
    std::size_t addedCount = 0;
    int filled = 0;
    for (const StationValue& value : values) {
        const std::string_view name = adifName(value.field);
        bool present = false, hasData = false;
        for (const AdifField& field : record.fields) {
            if (!sameName(record.name(field), name)) continue;
            present = true;
            hasData = hasData || field.dataLength > 0;
        }
        if (!present) {
            if (addedCount < kStationFieldCount) added[addedCount++] = &value;
            ++filled;
            continue;
        }
        if (hasData && !overwrite) continue;
        bool wrote = false;
        for (const AdifField& field : record.fields) {
            if (!sameName(record.name(field), name) || record.data(field) == value.value) continue;
            if (editCount == sizeof edits / sizeof edits[0]) break;
            edits[editCount++] = {&field, &value.value};
            wrote = true;
        }
        filled += wrote;
    }
    if (filled == 0) return 0;
    std::sort(edits, edits + editCount,
              [](const Edit& a, const Edit& b) { return a.field->tag < b.field->tag; });

    // New fields are separated as the record separates its own: by the last gap between
    // two fields that holds only blanks and line breaks; else by those before <EOR>; by
    // nothing when every field stands right after the one before; else by a blank.
    const std::string_view bytes = record.bytes;
    const AdifField& last = record.fields.back();
    const bool terminated = record.eor != std::string_view::npos;
    const std::string_view trailing =
        bytes.substr(last.end(), (terminated ? record.eor : bytes.size()) - last.end());
    std::string_view separator;
    bool seen = false, allAdjacent = trailing.empty();
    for (std::size_t i = record.fields.size(); i-- > 1;) {
        const std::string_view gap = bytes.substr(
            record.fields[i - 1].end(), record.fields[i].tag - record.fields[i - 1].end());
        allAdjacent = allAdjacent && gap.empty();
        if (!seen && !gap.empty() && blanksOnly(gap)) {
            separator = gap;
            seen = true;
        }
    }
    if (!seen && !trailing.empty() && blanksOnly(trailing)) {
        separator = trailing;
    } else if (!seen && !(allAdjacent && record.fields.size() > 1)) {
        separator = " ";
    }

    std::size_t at = 0;
    for (std::size_t e = 0; e < editCount; ++e) {
        const AdifField& field = *edits[e].field;
        out.append(bytes.substr(at, field.tag - at));
        out += '<';
        out += record.name(field);
        out += ':';
        out += std::to_string(edits[e].value->size());
        if (field.typeLength > 0) {
            out += ':';
            out += bytes.substr(field.type, field.typeLength);
        }
        out += '>';
        out += *edits[e].value;
        at = field.end();
    }
    const std::size_t insertAt = terminated ? record.eor : last.end();
    out.append(bytes.substr(at, insertAt - at));
    const bool separatorFirst = !terminated || trailing.empty();
    for (std::size_t a = 0; a < addedCount; ++a) {
        if (separatorFirst) out += separator;
        appendAdifField(out, adifName(added[a]->field), added[a]->value);
        if (!separatorFirst) out += separator;
    }
    out.append(bytes.substr(insertAt));
    return filled;
}

}  // namespace callbookhost
