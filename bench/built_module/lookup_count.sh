#!/bin/sh
# lookup_count.sh COUNTER ORLIX_MODULE WORK STATIONS CALLS: the instructions one LookupCall
# takes, counted by callgrind inside LookupCall alone, for OrlixCallBook and for a module of
# STATIONS stations that callbook-build's writer lays out; CALLS calls each.
set -eu
counter=$1 orlix=$2 work=$3 stations=$4 calls=$5
mkdir -p "$work"
module=$work/libstations.so
"$counter" write "$module" "$stations"

# Instructions a call: callgrind's count inside LookupCall over CALLS calls, of one
# callsign, of as many stations of the module (with "present") or of as many callsigns that
# no module knows (with "absent").
count() {
    if [ "$2" = absent ]; then
        set -- absent "$1" "$calls"
    elif [ "$2" = present ]; then
        # every station up to STATIONS, spread evenly
        set -- present "$1" "$calls" $((stations / calls > 0 ? stations / calls : 1))
    else
        set -- call "$1" "$2" "$calls"
    fi
    out=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null --collect-atstart=no \
        --toggle-collect=LookupCall "$counter" "$@" 2>&1) || {
        echo "$out" >&2
        exit 1
    }
    total=$(echo "$out" | sed -n 's/.*Collected : \([0-9]*\).*/\1/p')
    echo $((total / calls))
}
orlix_found=$(count "$orlix" QZ7KVM)
orlix_missing=$(count "$orlix" QZ7KVN)
built_found=$(count "$module" QZ7KVM)
built_station=$(count "$module" AB0AAA)
built_missing=$(count "$module" QZ7KVN)
built_missing_other=$(count "$module" ZZ9ZZZ)
orlix_absent=$(count "$orlix" absent)
built_absent=$(count "$module" absent)
built_present=$(count "$module" present)
echo "OrlixCallBook: found $orlix_found, not found $orlix_missing instructions a call"
echo "built module: found QZ7KVM (the same record) $built_found, found AB0AAA $built_station, not found QZ7KVN $built_missing, ZZ9ZZZ $built_missing_other"
echo "$calls callsigns not found, each once: OrlixCallBook $orlix_absent, built module $built_absent a call"
echo "$calls stations found, each once: built module $built_present a call"
awk -v f="$built_found" -v of="$orlix_found" -v m="$built_missing" -v om="$orlix_missing" 'BEGIN {
    printf "found / OrlixCallBook found: %.2f (goal: at most 1.50, %s)\n", f / of, f / of <= 1.5 ? "met" : "missed"
    printf "not found / OrlixCallBook not found: %.2f (goal: at most 2.00, %s)\n", m / om, m / om <= 2 ? "met" : "missed"
}'
