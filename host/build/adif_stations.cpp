/*
 * Gathers the contacts of a log into one station per callsign and hands them to a station table.
 * add picks out the fields of a contact that matter, checks them, and only then finds or makes the
 * station and updates its values, so a refused contact leaves the stations as they were. Each
 * value carries the date and time of the contact it came from, which decide whether a later call
 * may replace it. Texts that must last are copied by keep into blocks the object owns; finish
 * comes after the last add and reads them from there.
 */
#include "adif_stations.hpp"

#include <cstring>

#include "table_reading.hpp"
#include "text.hpp"

namespace callbookbuild {
namespace {

constexpr std::size_t kBlockSize = std::size_t{4} << 20;

using callbookhost::kStationFields;
using callbookhost::StationSource;

constexpr std::size_t kCallsign = recordFieldIndex(CallbookFieldCallsign);

// ASCII case-insensitive comparison with an upper-case name.
bool named(std::string_view name, std::string_view upper) {
    if (name.size() != upper.size()) return false;
    for (std::size_t i = 0; i < upper.size(); ++i) {
        const char c = name[i];
        if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) != upper[i]) return false;
    }
    return true;
}

bool digits(std::string_view text) {
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return !text.empty();
}

// Needs text that digits has passed, since bytes are turned into values unchecked. The longest
// text it gets here is a date of eight digits, far from overflowing 64 bits.
std::uint64_t number(std::string_view text) {
    std::uint64_t value = 0;
    for (char c : text) value = value * 10 + static_cast<std::uint64_t>(c - '0');
    return value;
}

std::string shown(std::string_view data) {
    return "'" + callbookhost::terminalText(data.substr(0, 40)) + (data.size() > 40 ? "...'" : "'");
}

}  // namespace

bool decimalDegrees(std::string_view location, bool latitude, std::string& degrees) {
    location = trimBlanks(location);
    // "XDDD MM.MMM"
    if (location.size() != 11 || location[4] != ' ' || location[7] != '.') return false;
    const std::string_view whole = location.substr(1, 3);
    const std::string_view minutes = location.substr(5, 2);
    const std::string_view thousandths = location.substr(8, 3);
    if (!digits(whole) || !digits(minutes) || !digits(thousandths)) return false;
    const char hemisphere = location[0] >= 'a' && location[0] <= 'z'
                                ? static_cast<char>(location[0] - 'a' + 'A')
                                : location[0];
    bool negative;
    if (latitude && (hemisphere == 'N' || hemisphere == 'S'))
        negative = hemisphere == 'S';
    else if (!latitude && (hemisphere == 'E' || hemisphere == 'W'))
        negative = hemisphere == 'W';
    else
        return false;
    const std::uint64_t milliMinutes = number(minutes) * 1000 + number(thousandths);
    if (milliMinutes >= 60000) return false;
    const std::uint64_t limit = latitude ? 90 : 180;
    // Compared with the minutes included, so that N090 00.000 passes and N090 00.001 does not.
    if (number(whole) * 60000 + milliMinutes > limit * 60000) return false;
    // Thousandths of a degree: a thousandth of a minute is a sixtieth of one, rounded half
    // up. Whole thousandths of a degree, as a record keeps them, come back exactly.
    const std::uint64_t value = number(whole) * 1000 + (milliMinutes + 30) / 60;
    // Rounding may carry into the degrees: N051 59.999 gives 51000 + 60029 / 60 = 52000, written
    // 52.000.
    degrees.clear();
    // A southern or western location that rounds to zero gets no sign: S000 00.029 gives 59 / 60 =
    // 0, written 0.000.
    if (negative && value != 0) degrees += '-';
    degrees += std::to_string(value / 1000);
    degrees += '.';
    const std::uint64_t fraction = value % 1000;
    // The digits are written one by one to keep leading zeros: 51005 becomes 51.005, where
    // to_string of the fraction would make it 51.5.
    degrees += static_cast<char>('0' + fraction / 100);
    degrees += static_cast<char>('0' + fraction / 10 % 10);
    degrees += static_cast<char>('0' + fraction % 10);
    return true;
}

// Copies the text into the current block and returns a view of the copy. Blocks are not resized or
// released while the object lives, and growing blocks_ moves the pointers only, so views handed
// out earlier stay valid.
std::string_view AdifStations::keep(std::string_view text) {
    if (text.size() > left_) {
        // A text larger than a block gets a block of its own size; what was left of the previous
        // block is given up.
        const std::size_t size = text.size() > kBlockSize ? text.size() : kBlockSize;
        blocks_.emplace_back(new char[size]);
        free_ = blocks_.back().get();
        left_ = size;
    }
    if (!text.empty()) std::memcpy(free_, text.data(), text.size());
    const std::string_view kept(free_, text.size());
    free_ += text.size();
    left_ -= text.size();
    return kept;
}

bool AdifStations::add(const std::vector<ContactField>& fields, long line, long& errorLine,
                       std::string& error) {
    auto fail = [&](long at, std::string message) {
        errorLine = at;
        error = std::move(message);
        return false;
    };
    const ContactField* call = nullptr;
    const ContactField* date = nullptr;
    const ContactField* time = nullptr;
    const ContactField* found[kSlots] = {};
    for (const ContactField& field : fields) {
        callbookhost::StationField station{};
        if (named(field.name, "CALL")) {
            if (call != nullptr)
                return fail(field.line, "this contact has a second CALL (the first is on line " +
                                            std::to_string(call->line) + ")");
            call = &field;
        } else if (named(field.name, "QSO_DATE")) {
            date = &field;
        } else if (named(field.name, "TIME_ON")) {
            time = &field;
        } else if (callbookhost::stationFieldNamed(field.name, station)) {
            const auto slot = static_cast<std::size_t>(station);
            // Blank data counts as absent, so it cannot wipe out what an older contact gave. Of
            // several fields with data, the first wins.
            if (found[slot] == nullptr && !trimBlanks(field.data).empty()) found[slot] = &field;
        }
    }
    if (call == nullptr) return fail(line, "this contact has no CALL");
    const std::string_view trimmed = trimBlanks(call->data);
    if (trimmed.empty()) return fail(call->line, "the CALL of this contact is empty");

    std::uint64_t when = 0;
    if (date != nullptr) {
        const std::string_view text = trimBlanks(date->data);
        if (text.size() != 8 || !digits(text))
            return fail(date->line, "QSO_DATE " + shown(date->data) +
                                        " is not a date of eight digits, YYYYMMDD");
        // The date moves six digits up to make room for HHMMSS, so comparing two numbers compares
        // the dates first and then the times.
        when = number(text) * 1000000;
    }
    if (time != nullptr) {
        const std::string_view text = trimBlanks(time->data);
        if ((text.size() != 4 && text.size() != 6) || !digits(text))
            return fail(time->line,
                        "TIME_ON " + shown(time->data) + " is not a time HHMM or HHMMSS");
        // A time without seconds is taken at the full minute: 1432 counts as 143200.
        when += text.size() == 4 ? number(text) * 100 : number(text);
    }

    std::string location[kSlots];
    // The extra turn, slot equal to kSlots, checks the CALL for forbidden bytes too. It has no
    // entry in kStationFields, hence the continue before that table is read.
    for (std::size_t slot = 0; slot <= kSlots; ++slot) {
        const ContactField* field = slot < kSlots ? found[slot] : call;
        if (field == nullptr) continue;
        const std::size_t bad = forbiddenByte(field->data);
        if (bad != std::string_view::npos)
            return fail(field->line, "the data of " + std::string(field->name) +
                                         " holds the byte " +
                                         byteName(static_cast<unsigned char>(field->data[bad])) +
                                         ", which no field of a record can hold");
        if (slot == kSlots) continue;
        const StationSource source = kStationFields[slot].source;
        if (source != StationSource::Latitude && source != StationSource::Longitude) continue;
        const bool latitude = source == StationSource::Latitude;
        if (!decimalDegrees(field->data, latitude, location[slot]))
            return fail(field->line,
                        std::string(kStationFields[slot].adifName) + " " + shown(field->data) +
                            " is not a location of the form " +
                            (latitude ? "N051 16.500 (N or S" : "E027 51.000 (E or W") +
                            ", degrees, minutes)");
    }

    scratch_.assign(trimmed.size(), '\0');
    scratch_.resize(normalizeCallsign(trimmed, &scratch_[0]));
    if (stations_.size() >= CallsignIndex::kMaxItems)
        return fail(line, "the log has more than " + std::to_string(CallsignIndex::kMaxItems) +
                              " callsigns");
    // A new callsign is recorded in the index under the number stations_.size(), so its station
    // must be appended at once; otherwise a later lookup would read a station that is not there.
    const std::size_t index = byCallsign_.findOrAdd(
        scratch_, stations_.size(), [this](std::size_t i) { return stations_[i].callsign; });
    // The callsign is copied because scratch_ is overwritten by the next contact, while the index
    // goes on reading callsigns through stations_.
    if (index == stations_.size()) stations_.push_back({keep(scratch_), line, {}});
    Station& station = stations_[index];
    for (std::size_t slot = 0; slot < kSlots; ++slot) {
        if (found[slot] == nullptr) continue;
        Value& value = station.values[slot];
        if (value.set && when < value.when) continue;  // an older contact than the one kept
        std::string_view text = found[slot]->data;
        // Plain text keeps its blanks. A name is trimmed so that the last blank, which finish
        // looks for, lies between two words.
        switch (kStationFields[slot].source) {
            case StationSource::Text:
                break;
            case StationSource::FullName:
                text = trimBlanks(text);
                break;
            case StationSource::Latitude:
            case StationSource::Longitude:
                text = location[slot];
                break;
        }
        // The time moves on even when the text stays the same; otherwise a contact dated between
        // the two could replace the value later.
        value.when = when;
        value.set = true;
        // Unchanged text is not copied again, which keeps the blocks small when a log repeats the
        // same details in many contacts.
        if (text != value.text) value.text = keep(text);
    }
    return true;
}

bool AdifStations::finish(StationTable& stations, long& errorLine, std::string& error) const {
    for (const Station& station : stations_) {
        FieldTexts texts{};
        texts[kCallsign] = station.callsign;
        for (std::size_t slot = 0; slot < kSlots; ++slot) {
            const callbookhost::StationFieldSpec& entry = kStationFields[slot];
            const std::string_view text = station.values[slot].text;
            texts[recordFieldIndex(entry.codes[0])] = text;
            if (entry.source != StationSource::FullName) continue;
            // The name's last word is the family name; a name of one word is a given name.
            const std::size_t blank = text.find_last_of(" \t");
            if (blank == std::string_view::npos) continue;
            // Replaces the whole name set above: "A B C" is split into "A B" and "C", and the trim
            // drops extra blanks between the last two words.
            texts[recordFieldIndex(entry.codes[0])] = trimBlanks(text.substr(0, blank));
            texts[recordFieldIndex(entry.codes[1])] = text.substr(blank + 1);
        }
        long replaced = 0;
        if (!stations.add(texts, station.line, replaced, error)) {
            errorLine = station.line;
            return false;
        }
    }
    return true;
}

}  // namespace callbookbuild
