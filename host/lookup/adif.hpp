// Reading an ADIF log (.adi) one unit at a time, and writing a record back with station
// fields filled in. Every byte the reader does not interpret (the header, the text
// between fields, line endings, tags as they are spelt, 8-bit data, what follows the last
// record) comes back in the units exactly as read, so a log can be written back byte for
// byte with only the filled fields changed.
//
// The reader holds one unit at a time: memory does not grow with the log.
#ifndef ORLIXCALLBOOK_HOST_ADIF_HPP
#define ORLIXCALLBOOK_HOST_ADIF_HPP

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "station.hpp"

namespace callbookhost {

// A field "<NAME:LENGTH>DATA" or "<NAME:LENGTH:TYPE>DATA", by offsets into its unit.
struct AdifField {
    std::size_t tag = 0;         // the '<'
    std::size_t nameLength = 0;  // the name starts at tag + 1
    std::size_t type = 0;        // the type indicator, when typeLength > 0
    std::size_t typeLength = 0;
    std::size_t data = 0;  // just past the '>'
    std::size_t dataLength = 0;

    std::size_t end() const { return data + dataLength; }
};

struct AdifUnit {
    // Header: everything up to and including an <EOH> that comes before the first <EOR>.
    // Record: the text after the previous unit, its fields, and its <EOR> (a last record
    // may have none). Trailer: what follows the last record, holding no field.
    enum class Kind { Header, Record, Trailer };

    Kind kind = Kind::Trailer;
    std::string_view bytes;         // the unit as read; valid until the next read
    std::vector<AdifField> fields;  // the data fields (not <EOR>, nor tags with no length)
    std::size_t eor = std::string_view::npos;  // where <EOR> starts; npos when there is none
    long line = 1;                             // the line bytes[0] is on

    std::string_view name(const AdifField& field) const {
        return bytes.substr(field.tag + 1, field.nameLength);
    }
    std::string_view data(const AdifField& field) const {
        return bytes.substr(field.data, field.dataLength);
    }
    // The line of the byte at `offset`.
    long lineAt(std::size_t offset) const;
};

// ASCII case-insensitive comparison of a field name with an upper-case name.
bool sameName(std::string_view name, std::string_view upper);

class AdifReader {
  public:
    // Reads up to `size` bytes into `into`, setting `got` (0 at the end); false on a read
    // error (the reader's caller knows why).
    using Source = std::function<bool(char* into, std::size_t size, std::size_t& got)>;

    explicit AdifReader(Source source);

    // The next unit into `unit` (its storage reused); false at the end of the log, on a
    // read error (readFailed()) or on malformed input (error()).
    bool next(AdifUnit& unit);

    // The next units into units[0], units[1]... (grown to `most`, storage reused): at
    // least one, and as many more, up to `most`, as the reader holds whole. All are valid
    // until the next read. Returns how many; 0 where next() would be false.
    std::size_t next(std::vector<AdifUnit>& units, std::size_t most);

    bool readFailed() const { return readFailed_; }
    // What is wrong with the log, e.g. "the LENGTH of CALL is not a number: 'x'"; empty
    // when nothing is.
    const std::string& error() const { return error_; }
    long errorLine() const { return errorLine_; }

  private:
    // At least `count` bytes of the unit are in the buffer; false when the log ends first.
    bool ensure(std::size_t count) { return available() >= count || fillTo(count); }
    bool fillTo(std::size_t count);
    std::size_t available() const { return filled_ - start_; }
    const char* at(std::size_t offset) const { return buffer_.data() + start_ + offset; }
    bool fail(AdifUnit& unit, std::size_t offset, std::string message);

    Source source_;
    std::vector<char> buffer_;
    std::size_t start_ = 0;     // where the current unit starts in the buffer
    std::size_t filled_ = 0;    // bytes read into the buffer
    std::size_t consumed_ = 0;  // length of the unit handed out last, dropped on the next read
    bool ended_ = false;
    bool holding_ = false;  // units handed out must stay where they are: read no more
    bool stalled_ = false;  // a unit was left for the next read, as holding_ asked
    bool readFailed_ = false;
    bool headerDecided_ = false;
    bool finished_ = false;
    long line_ = 1;
    std::string error_;
    long errorLine_ = 0;
};

// Appends `record` to `out` with `values` filled in: a field the contact lacks, or has
// empty, is filled; one it has with data only when `overwrite`. An existing field is
// rewritten where it stands, with its name as spelt and its type; a new one goes just
// before <EOR> (after the last field of a record with none), separated the way the
// record separates its fields. Returns the number of fields written; 0, with nothing
// appended, when no field is to change (the record stands as read).
int fillRecord(const AdifUnit& record, const StationView* values, std::size_t count, bool overwrite,
               std::string& out);

// The contact's callsign as a callbook is asked for it: the data of its one CALL field
// with blanks at both ends removed and ASCII letters in upper case. False when the record
// has no CALL, more than one, or an empty one.
bool contactCall(const AdifUnit& record, std::string& call);

}  // namespace callbookhost

#endif  // ORLIXCALLBOOK_HOST_ADIF_HPP
