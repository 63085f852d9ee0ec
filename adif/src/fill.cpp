#include "adif/fill.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace adif {
namespace {

constexpr int kNone = -1;
// The fields of a record whose names are in the set that are kept while it is planned.
constexpr std::size_t kKeptMatches = 64;
constexpr std::string_view kGreater = ">", kBlank = " ";
static_assert(FieldSet::kMaxNames <= 16, "a slot is a bit of a 16-bit mask");

bool blanksOnly(std::string_view text) {
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
    return true;
}

// `number` in decimal, written into `digits`.
std::string_view decimal(char (&digits)[24], std::size_t number) {
    return {digits,
            static_cast<std::size_t>(std::to_chars(digits, digits + 24, number).ptr - digits)};
}

// What filling a record changes: the fields rewritten where they stand and those added.
struct Plan {
    // The record's fields whose names are in the set, the first kKeptMatches of them; past
    // those, every field is looked up again.
    struct Match {
        std::size_t index;
        int slot;
    };
    Match matches[kKeptMatches];
    std::size_t matchCount = 0;
    bool allMatched = true;
    const FillValue* rewrite[FieldSet::kMaxNames];
    const FillValue* added[FieldSet::kMaxNames];
    std::size_t addedCount = 0;
    int filled = 0;
};

// Calls `each(index, slot)` for each field of the record whose name is in the set.
template <typename Each>
void forEachMatch(const Unit& record, const FieldSet& names, const Plan& plan, Each each) {
    if (plan.allMatched) {
        for (std::size_t m = 0; m < plan.matchCount; ++m)
            each(plan.matches[m].index, plan.matches[m].slot);
        return;
    }
    for (std::size_t i = 0; i < record.fields.size(); ++i) {
        const int slot = names.find(record.name(record.fields[i]));
        if (slot != kNone) each(i, slot);
    }
}

// Which fields change: a slot the record lacks is added, one it has empty (or any, with
// `overwrite`) is rewritten where its data differs from the value.
void makePlan(const Unit& record, const FieldSet& names, const FillValue* values, std::size_t count,
              bool overwrite, Plan& plan) {
    const Field* const fields = record.fields.first;
    const std::size_t fieldCount = record.fields.size();
    const char* const bytes = record.bytes.data();
    // How many times the record has each slot, whether any has data, where the last is.
    std::size_t copies[FieldSet::kMaxNames], where[FieldSet::kMaxNames];
    bool hasData[FieldSet::kMaxNames];
    for (std::size_t slot = 0; slot < names.size(); ++slot) {
        copies[slot] = 0;
        hasData[slot] = false;
        plan.rewrite[slot] = nullptr;
    }
    for (std::size_t i = 0; i < fieldCount; ++i) {
        const Field& field = fields[i];
        const int slot = names.find(std::string_view(bytes + field.tag + 1, field.nameLength));
        if (slot == kNone) continue;
        if (plan.matchCount < kKeptMatches)
            plan.matches[plan.matchCount++] = {i, slot};
        else
            plan.allMatched = false;
        hasData[slot] = hasData[slot] || field.dataLength > 0;
        ++copies[slot];
        where[slot] = i;
    }
    unsigned withData = 0;  // the slots the record has data in, a bit each
    for (std::size_t slot = 0; slot < names.size(); ++slot)
        if (hasData[slot]) withData |= 1u << slot;
    auto dataOf = [&](std::size_t i) {
        return std::string_view(bytes + fields[i].data, fields[i].dataLength);
    };
    for (std::size_t v = 0; v < count; ++v) {
        const int slot = values[v].slot;
        // A value in two fields is kept whole where the record holds any of it.
        if (!overwrite && (names.together(slot) & withData) != 0) continue;
        if (copies[slot] == 0) {
            plan.added[plan.addedCount++] = &values[v];
            ++plan.filled;
            continue;
        }
        if (hasData[slot] && !overwrite) continue;
        // A field the record has once is the one to compare; copies of it, every one.
        bool differs = copies[slot] == 1 && dataOf(where[slot]) != values[v].value;
        if (copies[slot] > 1)
            forEachMatch(record, names, plan, [&](std::size_t i, int matched) {
                differs = differs || (matched == slot && dataOf(i) != values[v].value);
            });
        if (!differs) continue;
        plan.rewrite[slot] = &values[v];
        ++plan.filled;
    }
}

// How new fields are separated: as the record separates its own, by the last gap between
// two fields that holds only blanks and line breaks; else by those before <EOR>; by
// nothing when every field stands right after the one before; else by a blank.
std::string_view separatorOf(const Unit& record) {
    const std::string_view bytes = record.bytes;
    const Fields& fields = record.fields;
    const Field& last = fields.back();
    const std::size_t end = record.eor != std::string_view::npos ? record.eor : bytes.size();
    const std::string_view trailing = bytes.substr(last.end(), end - last.end());
    bool allAdjacent = trailing.empty();
    for (std::size_t i = fields.size(); i-- > 1;) {
        const std::string_view gap =
            bytes.substr(fields[i - 1].end(), fields[i].tag - fields[i - 1].end());
        allAdjacent = allAdjacent && gap.empty();
        if (!gap.empty() && blanksOnly(gap)) return gap;
    }
    if (!trailing.empty() && blanksOnly(trailing)) return trailing;
    if (allAdjacent && fields.size() > 1) return {};
    return kBlank;
}

// Hands `emit` each piece of the record with the plan's fields rewritten and added, in
// order.
template <typename Emit>
void piecesOf(const Unit& record, const FieldSet& names, const Plan& plan,
              std::string_view separator, char (&lengths)[FieldSet::kMaxNames][24], Emit emit) {
    const char* const bytes = record.bytes.data();
    const Fields& fields = record.fields;
    auto slice = [bytes](std::size_t from, std::size_t to) {
        return std::string_view(bytes + from, to - from);
    };
    std::size_t at = 0;
    forEachMatch(record, names, plan, [&](std::size_t i, int slot) {
        if (plan.rewrite[slot] == nullptr) return;
        const Field& field = fields[i];
        emit(slice(at, field.tag + 1 + field.nameLength + 1));  // to the ':'
        emit(decimal(lengths[slot], plan.rewrite[slot]->value.size()));
        if (field.typeLength > 0) emit(slice(field.type() - 1, field.type() + field.typeLength));
        emit(kGreater);
        emit(plan.rewrite[slot]->value);
        at = field.end();
    });
    const bool terminated = record.eor != std::string_view::npos;
    const std::size_t insertAt = terminated ? record.eor : fields.back().end();
    emit(slice(at, insertAt));
    // Before <EOR> a separator follows each new field; at the end of a record with no
    // <EOR>, or right after its last field, it comes before each.
    const bool separatorFirst = !terminated || insertAt == fields.back().end();
    for (std::size_t a = 0; a < plan.addedCount; ++a) {
        const FillValue& added = *plan.added[a];
        if (separator == kBlank && added.blanksAround) {
            // The field and its blank as they stand: fields added one after another,
            // kept one after another, are then copied as one.
            emit({added.tagged.data() - (separatorFirst ? 1 : 0), added.tagged.size() + 1});
            continue;
        }
        if (separatorFirst) emit(separator);
        if (!added.tagged.empty()) {
            emit(added.tagged);
        } else {
            emit("<");
            emit(names.name(added.slot));
            emit(":");
            emit(decimal(lengths[added.slot], added.value.size()));
            emit(kGreater);
            emit(added.value);
        }
        if (!separatorFirst) emit(separator);
    }
    emit(slice(insertAt, record.bytes.size()));
}

// Writes the record with the plan's fields rewritten and added: its size added up, the
// output grown once, then each piece copied into place, pieces that follow one another
// in memory as one.
void writeFilled(const Unit& record, const FieldSet& names, const Plan& plan,
                 std::string_view separator, std::string& out) {
    char lengths[FieldSet::kMaxNames][24];
    std::size_t size = 0;
    piecesOf(record, names, plan, separator, lengths,
             [&size](std::string_view piece) { size += piece.size(); });
    const std::size_t start = out.size();
    out.resize(start + size);
    char* to = &out[start];
    const char* pending = nullptr;
    std::size_t pendingSize = 0;
    piecesOf(record, names, plan, separator, lengths, [&](std::string_view piece) {
        if (piece.empty()) return;
        if (pending + pendingSize == piece.data()) {
            pendingSize += piece.size();
            return;
        }
        if (pendingSize > 0) std::memcpy(to, pending, pendingSize);
        to += pendingSize;
        pending = piece.data();
        pendingSize = piece.size();
    });
    if (pendingSize > 0) std::memcpy(to, pending, pendingSize);
}

}  // namespace

FieldSet::FieldSet(std::initializer_list<std::string_view> names) {
    for (std::string_view name : names) add(name);
}

int FieldSet::add(std::string_view name) {
    if (count_ == kMaxNames || name.empty() || name.size() > 255) return kNone;
    names_[count_] = name;
    together_[count_] = static_cast<std::uint16_t>(1u << count_);
    candidates_[key(name.size(), name[0])] |= static_cast<std::uint16_t>(1u << count_);
    return static_cast<int>(count_++);
}

void FieldSet::fillTogether(int a, int b) {
    if (a < 0 || b < 0 || static_cast<std::size_t>(a) >= count_ ||
        static_cast<std::size_t>(b) >= count_)
        return;
    const auto group = static_cast<std::uint16_t>(together_[a] | together_[b]);
    for (std::size_t slot = 0; slot < count_; ++slot)
        if ((group >> slot) & 1u) together_[slot] = group;
}

int FieldSet::compare(std::string_view name, unsigned candidates) const {
    while (candidates != 0) {
        int slot = 0;
        while ((candidates & (1u << slot)) == 0) ++slot;
        candidates &= ~(1u << slot);
        if (sameName(name, names_[slot])) return slot;
    }
    return kNone;
}

int fillRecord(const Unit& record, const FieldSet& names, const FillValue* values,
               std::size_t count, bool overwrite, std::string& out) {
    if (record.fields.empty() || count == 0) return 0;
    Plan plan;
    makePlan(record, names, values, std::min(count, FieldSet::kMaxNames), overwrite, plan);
    if (plan.filled == 0) return 0;
    writeFilled(record, names, plan, separatorOf(record), out);
    return plan.filled;
}

void appendField(std::string& out, std::string_view name, std::string_view data) {
    char length[24];
    const std::string_view digits = decimal(length, data.size());
    // One growth of `out`, then each part copied into place.
    const std::size_t start = out.size();
    out.resize(start + name.size() + digits.size() + data.size() + 3);
    char* at = &out[start];
    *at++ = '<';
    at = std::copy(name.begin(), name.end(), at);
    *at++ = ':';
    at = std::copy(digits.begin(), digits.end(), at);
    *at++ = '>';
    std::copy(data.begin(), data.end(), at);
}

}  // namespace adif
