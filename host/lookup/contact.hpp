// What callbook-lookup --adif takes from a log's contacts and puts into them, in the
// terms of the ADIF library: the callsign asked for, and the station fields as a set of
// names whose slots are the StationField values.
#ifndef ORLIXCALLBOOK_HOST_CONTACT_HPP
#define ORLIXCALLBOOK_HOST_CONTACT_HPP

#include <string>
#include <string_view>

#include "adif/fill.hpp"
#include "adif/unit.hpp"

namespace callbookhost {

// The contact's callsign as a callbook is asked for it: the data of its one CALL field
// with blanks at both ends removed and ASCII letters in upper case. False when the record
// has no CALL, more than one, or an empty one.
bool contactCall(const adif::Unit& record, std::string& call);

// The same without a copy where it can be: `call` views the record's bytes when the
// callsign stands there in upper case already (as most logs write it), else `upper`, which
// then holds it. False also for a callsign that holds a NUL, which a callbook cannot be
// asked for.
bool contactCallView(const adif::Unit& record, std::string& upper, std::string_view& call);

namespace detail {
// The set stationFieldSet() returns, made.
adif::FieldSet makeStationFieldSet();
}  // namespace detail

// The station fields' ADIF names, slot i being StationField i. Inline, as the filler
// passes it for each contact: past the first call it is a test and a load.
inline const adif::FieldSet& stationFieldSet() {
    static const adif::FieldSet set = detail::makeStationFieldSet();
    return set;
}

}  // namespace callbookhost

#endif  // ORLIXCALLBOOK_HOST_CONTACT_HPP
