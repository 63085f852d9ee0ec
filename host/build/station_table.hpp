// The stations read from a table, one for each callsign, with their records as a module
// holds them. A callsign given again replaces the station before it.
//
// The records live in large blocks that never move, so a table of a million stations
// takes little more memory than its records, and the views handed out stay valid for as
// long as the table.
#ifndef ORLIXCALLBOOK_BUILD_STATION_TABLE_HPP
#define ORLIXCALLBOOK_BUILD_STATION_TABLE_HPP

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "callsign_index.hpp"
#include "module_image.hpp"
#include "record.hpp"

namespace callbookbuild {

// The callsign a table's key stands for: blanks (spaces and tabs) at both ends removed,
// ASCII letters in upper case, written to `out`, which holds key.size() bytes. Returns
// its length.
std::size_t normalizeCallsign(std::string_view key, char* out);

// A callsign's text without the blanks around it.
std::string_view trimBlanks(std::string_view text);

class StationTable {
  public:
    // Adds the station of `texts`, whose callsign field is its key as the table gives
    // it, read from `line`; the record holds the key as normalizeCallsign makes it. When
    // the callsign was given before, that station is replaced and `replacedLine` is set to
    // its line, else to 0. False, with `error` set, when the key is empty once trimmed or
    // the record would be too long for a module to hand out. The texts hold no 0x00 or
    // 0x01 byte: the readers refuse those, naming where they stand.
    bool add(const FieldTexts& texts, long line, long& replacedLine, std::string& error);

    std::size_t size() const { return stations_.size(); }
    // The bytes of all records, without NULs.
    std::uint64_t recordBytes() const { return recordBytes_; }

    // The stations, in the order they were first given: views into this table.
    std::vector<ModuleEntry> entries() const;

  private:
    struct Station {
        std::string_view record;  // the callsign is its first field's text
        std::size_t callsignLength;
        long line;
    };

    char* allocate(std::size_t size);

    std::vector<std::unique_ptr<char[]>> blocks_;
    char* free_ = nullptr;
    std::size_t left_ = 0;
    std::vector<Station> stations_;
    CallsignIndex byCallsign_;
    std::uint64_t recordBytes_ = 0;
};

}  // namespace callbookbuild

#endif  // ORLIXCALLBOOK_BUILD_STATION_TABLE_HPP
