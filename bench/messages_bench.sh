#!/bin/sh
# callbook-lookup's messages in batch mode: LINES callsigns, most of them not found, with
# standard error on /dev/null and then in a file; prints each wall time and their ratio.
# Under Wine, a write that is not in a block costs far more on a device than in a file.
#   messages_bench.sh HOST [lines] [runner]   e.g. build/windows/wine-run
set -eu
host=$1
lines=${2:-100000}
runner=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
i=0
while [ "$i" -lt "$lines" ]; do
    if [ $((i % 8)) -lt 3 ]; then echo QZ7KVM; else echo "N0CALL$i"; fi
    i=$((i + 1))
done > "$work/calls"
now() { date +%s.%N; }
run() {
    start=$(now)
    $runner "$host" --format table - < "$work/calls" > /dev/null 2> "$1" || [ $? -eq 1 ]
    awk -v a="$(now)" -v b="$start" 'BEGIN { printf "%.3f", a - b }'
}
to_null=$(run /dev/null)
to_file=$(run "$work/errors")
misses=$(wc -l < "$work/errors")
echo "$lines callsigns, $misses not found"
echo "standard error on /dev/null: $to_null s"
echo "standard error in a file:    $to_file s"
awk -v a="$to_null" -v b="$to_file" 'BEGIN { printf "null / file: %.2f (goal: at most 2.00)\n", a / b }'
