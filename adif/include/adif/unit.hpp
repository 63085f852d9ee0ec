// The units an ADIF log (.adi) is read in, and their fields. Every byte the reader does
// not interpret (the header, the text between fields, line endings, tags as they are
// spelt, 8-bit data, what follows the last record) stays in the units exactly as read, so
// a log written back unit by unit is the same bytes.
#ifndef ORLIX_ADIF_UNIT_HPP
#define ORLIX_ADIF_UNIT_HPP

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace adif {

// The largest unit the readers hold: a record (or a header, or text) larger than this is
// refused as an error, so that memory stays bounded whatever the input.
constexpr std::size_t kMaxUnit = std::size_t{16} << 20;
static_assert(kMaxUnit < UINT32_MAX, "a unit's offsets are 32-bit");
// The most fields a unit may have, for the same reason.
constexpr std::size_t kMaxFields = std::size_t{1} << 18;

// A field "<NAME:LENGTH>DATA" or "<NAME:LENGTH:TYPE>DATA", by offsets from its unit's
// first byte.
struct Field {
    std::uint32_t tag = 0;         // the '<'
    std::uint32_t data = 0;        // just past the '>'
    std::uint32_t dataLength = 0;  // LENGTH
    std::uint16_t nameLength = 0;  // the name starts at tag + 1
    std::uint16_t typeLength = 0;  // the type indicator, 0 when there is none

    std::size_t end() const { return std::size_t{data} + dataLength; }
    // Where the type indicator starts (just past the second ':'), when typeLength > 0.
    std::size_t type() const { return std::size_t{data} - 1 - typeLength; }
};

// A view of a unit's fields.
struct Fields {
    const Field* first = nullptr;
    std::size_t count = 0;

    const Field* begin() const { return first; }
    const Field* end() const { return first + count; }
    std::size_t size() const { return count; }
    bool empty() const { return count == 0; }
    const Field& operator[](std::size_t i) const { return first[i]; }
    const Field& back() const { return first[count - 1]; }
};

struct Unit {
    // Header: everything up to and including an <EOH> that comes before the first <EOR>.
    // Record: the text after the previous unit, its fields, and its <EOR> (a last record
    // may have none). Trailer: what follows the last record, holding no field.
    enum class Kind { Header, Record, Trailer };

    Kind kind = Kind::Trailer;
    std::string_view bytes;  // the unit as read; valid until the reader reads on
    Fields fields;           // the data fields (not <EOR>, nor tags with no length)
    std::size_t eor = std::string_view::npos;  // where <EOR> starts; npos when there is none
    long line = 1;                             // the line bytes[0] is on

    std::string_view name(const Field& field) const {
        return bytes.substr(field.tag + 1, field.nameLength);
    }
    std::string_view data(const Field& field) const {
        return bytes.substr(field.data, field.dataLength);
    }
    // The first field named `upper` (an upper-case name; the log's may be in any case), or
    // null when the unit has none; e.g. the data of a contact's CALL is
    // unit.data(*unit.field("CALL")) when there is one.
    const Field* field(std::string_view upper) const;
    // The line of the byte at `offset`. Lines end at a line feed, a carriage return and
    // line feed, or a carriage return alone.
    long lineAt(std::size_t offset) const;
};

// ASCII case-insensitive comparison of a field name with an upper-case name.
bool sameName(std::string_view name, std::string_view upper);

// The line breaks in bytes[0, size): line feeds, and carriage returns not followed by a
// line feed. `next` is the byte after them (-1 when there is none), for a carriage
// return at the end.
long lineBreaks(const char* bytes, std::size_t size, int next);

}  // namespace adif

#endif  // ORLIX_ADIF_UNIT_HPP
