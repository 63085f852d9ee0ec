#!/bin/sh
# callbook-lookup --adif never loses a log: one case a run, in a folder of its own.
#   log_safety.sh CASE WORK HOST STANDINS SUFFIX LOGS EXPECTED SPAWNER [EMULATOR...]
# STANDINS/standin-NAME$SUFFIX are the stand-in providers; LOGS and EXPECTED the small
# logs of tests/adif and their filled forms. With an EMULATOR (Wine), HOST is a Windows
# program run through it, and SPAWNER one that starts a program without some of its
# standard handles. Exits 0 when the case holds, 77 when it cannot be run here.
set -u
case_name=$1 work=$2 host=$3 standins=$4 suffix=$5 logs=$6 expected=$7 spawner=$8
shift 8
emulator="$*"

fail() {
    echo "FAIL: $case_name: $*" >&2
    [ -f "$work/err" ] && { echo "--- standard error:" >&2; cat "$work/err" >&2; }
    exit 1
}
module() { echo "$standins/standin-$1$suffix"; }
# The host, with standard error in $work/err; its status in $status.
lookup() {
    $emulator "$host" "$@" 2>"$work/err"
    status=$?
}
expect_status() {
    [ "$status" -eq "$1" ] || fail "exit status $status, expected $1"
}
expect_err() {
    grep -q -- "$1" "$work/err" || fail "standard error lacks '$1'"
}
same() {
    cmp -s "$1" "$2" || fail "$1 differs from $2"
}
# The folder holds exactly these names (hidden ones too).
only() {
    found=$(cd "$work/$1" && ls -A | sort | tr '\n' ' ')
    shift
    want=""
    [ $# -eq 0 ] || want=$(printf '%s\n' "$@" | sort | tr '\n' ' ')
    [ "$found" = "$want" ] || fail "the folder holds '$found', expected '$want'"
}
# Waits (up to a minute) for the file a blocking stand-in creates once the run of process
# $2 is under way.
await() {
    tries=0
    while [ ! -e "$1" ]; do
        tries=$((tries + 1))
        kill -0 "$2" 2>/dev/null || fail "the run ended before it reached the module"
        [ $tries -lt 600 ] || fail "the run never reached the module"
        sleep 0.1
    done
}

rm -rf "$work"
mkdir -p "$work" || exit 1
cd "$work" || exit 1
many="--module $(module many)"
cp "$logs/crlf.adi" log.adi
cp "$logs/crlf.adi" original.adi
windows=false
[ -n "$emulator" ] && windows=true

case $case_name in
closed_stdin)
    # The run's own files never become standard input.
    lookup $many --adif - --output log.adi <&-
    expect_status 74
    same log.adi original.adi
    only . log.adi original.adi err
    ;;
closed_stdout)
    lookup $many --adif log.adi >&-
    expect_status 74
    expect_err "cannot write standard output: Bad file descriptor"
    same log.adi original.adi
    # What the module prints goes nowhere, never into OUT, which a malformed log leaves
    # as it was.
    lookup --module "$(module prints)" --adif "$logs/../bad/length_past_end.adi" \
        --output log.adi >&-
    expect_status 65
    same log.adi original.adi
    ;;
closed_stderr)
    # Warnings and the summary go nowhere, never into the log.
    cp "$logs/callsigns_and_bytes.adi" log.adi
    $emulator "$host" $many --adif - --output log.adi <"$logs/callsigns_and_bytes.adi" 2>&-
    status=$?
    expect_status 0
    same log.adi "$expected/callsigns_and_bytes.adi"
    ;;
empty_input)
    lookup $many --adif - --output log.adi </dev/null
    expect_status 66
    expect_err "standard input is empty; log.adi was left as it was"
    same log.adi original.adi
    # An empty log may still make a new, empty file, or replace an empty one.
    lookup $many --adif - --output new.adi </dev/null
    expect_status 0
    [ -f new.adi ] && [ ! -s new.adi ] || fail "new.adi is not an empty file"
    lookup $many --adif - --output new.adi </dev/null
    expect_status 0
    only . log.adi original.adi new.adi err
    ;;
missing_handles)
    # Without standard error the run's files still never become it: the warnings go
    # nowhere, never into the log. Without standard input, reading it fails.
    cp "$logs/callsigns_and_bytes.adi" log.adi
    $emulator "$spawner" 4 "$host" $many --adif - --output log.adi \
        <"$logs/callsigns_and_bytes.adi" 2>"$work/err"
    status=$?
    expect_status 0
    same log.adi "$expected/callsigns_and_bytes.adi"
    cp original.adi log.adi
    $emulator "$spawner" 1 "$host" $many --adif - --output log.adi 2>"$work/err"
    status=$?
    expect_status 74
    same log.adi original.adi
    $emulator "$spawner" 2 "$host" $many --adif log.adi 2>"$work/err"
    status=$?
    expect_status 74
    same log.adi original.adi
    ;;
symlink)
    # The link's target is filled in its own folder; the link stays a link.
    mkdir real links
    mv log.adi real/log.adi
    ln -s ../real/log.adi links/log.adi
    lookup $many -q --adif links/log.adi --output links/log.adi
    expect_status 0
    [ -L links/log.adi ] || fail "the link was replaced"
    same real/log.adi "$expected/crlf.adi"
    only real log.adi
    only links log.adi
    ;;
device)
    # A device is written to, never replaced, even by root.
    if $windows; then
        lookup $many -q --adif log.adi --output NUL
        expect_status 0
        only . log.adi original.adi err
    else
        lookup $many -q --adif log.adi --output /dev/null
        expect_status 0
        [ -c /dev/null ] || fail "/dev/null is no longer a device"
    fi
    same log.adi original.adi
    ;;
folder)
    # Checked before the module is loaded: the module here would end the run with 70.
    mkdir sub
    lookup --module "$(module exits)" --adif log.adi --output sub/
    expect_status 73
    expect_err "it is a folder"
    lookup --module "$(module exits)" --adif log.adi --output missing/out.adi
    expect_status 73
    only sub
    ;;
read_only)
    # A log the user may not write is refused, though its folder is writable.
    chmod 0444 log.adi
    if ! $windows && [ "$(id -u)" -eq 0 ]; then
        # Root may write anything: the case is run as an ordinary user.
        command -v setpriv >/dev/null || exit 77
        chmod 0777 .
        chmod 0755 "$standins" 2>/dev/null
        setpriv --reuid=nobody --regid=nogroup --clear-groups \
            "$host" $many --adif log.adi --output log.adi 2>"$work/err"
        status=$?
    else
        lookup $many --adif log.adi --output log.adi
    fi
    expect_status 73
    expect_err "cannot replace log.adi"
    same log.adi original.adi
    only . log.adi original.adi err
    ;;
owner)
    # Filled by root, a log owned by another user keeps its owner, group and mode.
    [ "$(id -u)" -eq 0 ] || exit 77
    chown nobody:nogroup log.adi || exit 77
    chmod 0640 log.adi
    lookup $many -q --adif log.adi --output log.adi
    expect_status 0
    [ "$(stat -c '%U:%G %a' log.adi)" = "nobody:nogroup 640" ] ||
        fail "log.adi is now $(stat -c '%U:%G %a' log.adi)"
    same log.adi "$expected/crlf.adi"
    ;;
prints)
    # What the module prints goes to standard error (nowhere with -q), not into the log.
    $emulator "$host" --module "$(module correct)" --adif log.adi >wanted.adi 2>/dev/null
    lookup --module "$(module prints)" --adif log.adi >out.adi
    expect_status 0
    same out.adi wanted.adi
    expect_err "standin loaded"
    expect_err "LookupCall(DL1ABC)"
    lookup --module "$(module prints)" -q --adif log.adi >out.adi
    expect_status 0
    same out.adi wanted.adi
    ! grep -q "standin loaded\|LookupCall" "$work/err" || fail "-q shows what the module prints"
    ;;
exits)
    # A module that ends the process mid-run: 70, OUT as it was, nothing beside it. (The
    # run ends with the log's reader thread not joined, which is the case itself: not
    # for ThreadSanitizer to report.)
    export TSAN_OPTIONS="${TSAN_OPTIONS:+$TSAN_OPTIONS:}report_thread_leaks=0"
    lookup --module "$(module exits)" --adif log.adi --output log.adi
    expect_status 70
    expect_err "the module ended the program before the run was done"
    same log.adi original.adi
    only . log.adi original.adi err
    # Looking callsigns up, the same.
    lookup --module "$(module exits)" ZX1STA
    expect_status 70
    expect_err "the module ended the program before the run was done"
    ;;
crash)
    # A module that crashes mid-run: OUT as it was, nothing beside it (on Windows, once a
    # later run has tidied up).
    lookup --module "$(module crash-on-unknown)" --adif log.adi --output log.adi
    [ "$status" -ne 0 ] || fail "a run whose module crashed gave status 0"
    same log.adi original.adi
    if $windows; then
        lookup $many -q --adif "$logs/crlf.adi" --output later.adi
        expect_status 0
        only . log.adi original.adi err later.adi
    else
        only . log.adi original.adi err
    fi
    ;;
locked)
    # Another program holds an advisory lock on OUT: 75 before the log is read.
    command -v flock >/dev/null || exit 77
    flock -x log.adi $emulator "$host" --module "$(module exits)" --adif log.adi \
        --output log.adi 2>"$work/err"
    status=$?
    expect_status 75
    expect_err "log.adi is locked by another program"
    same log.adi original.adi
    ;;
mount_point)
    # A file mounted over another cannot be renamed over: 73 before the log is read.
    [ "$(id -u)" -eq 0 ] && command -v unshare >/dev/null || exit 77
    unshare -m true 2>/dev/null || exit 77
    cp original.adi mounted.adi
    unshare -m sh -c 'mount --bind "$1" "$2" || exit 77
        shift 2
        exec "$@"' sh original.adi log.adi "$host" --module "$(module exits)" \
        --adif original.adi --output log.adi 2>"$work/err"
    status=$?
    [ "$status" -ne 77 ] || exit 77
    expect_status 73
    expect_err "it is a mount point"
    same log.adi mounted.adi
    ;;
writer)
    # Another program appends a contact while the log is filled: the contact is kept.
    printf '<CALL:6>ZX1NEW <EOR>\n' >appended
    cat original.adi appended >grown.adi
    lookup --module "$(module appends-to-log)" --context log.adi --adif log.adi --output log.adi
    expect_status 75
    expect_err "log.adi changed while the log was filled"
    same log.adi grown.adi
    # The same for an OUT that is not the log.
    cp original.adi out.adi
    lookup --module "$(module appends-to-log)" --context out.adi --adif log.adi --output out.adi
    expect_status 75
    expect_err "out.adi changed while the log was filled"
    same out.adi grown.adi
    only . log.adi original.adi out.adi grown.adi appended err
    ;;
kill_*)
    # Ended by a signal in the middle of a run with a megabyte and more written: OUT as
    # it was, and nothing beside it (on Windows, once a later run has tidied up).
    signal=${case_name#kill_}
    awk 'BEGIN { for (i = 0; i < 20000; ++i)
                     printf "<QSO_DATE:8>20240101 <COMMENT:60>%060d <EOR>\n", i
                 print "<CALL:6>ZX1STA <EOR>" }' >log.adi
    cp log.adi original.adi
    # A command run in the background of a script ignores SIGINT unless told otherwise.
    env --default-signal=INT $emulator "$host" --module "$(module blocks)" --context running \
        --adif log.adi --output log.adi 2>"$work/err" &
    pid=$!
    await running $pid
    kill -s "$signal" $pid
    tries=0
    while kill -0 $pid 2>/dev/null; do
        tries=$((tries + 1))
        [ $tries -lt 300 ] || { kill -s KILL $pid; fail "SIG$signal did not end the run"; }
        sleep 0.1
    done
    wait $pid
    status=$?
    [ "$status" -ne 0 ] || fail "a run ended by SIG$signal gave status 0"
    same log.adi original.adi
    if $windows; then
        # What a later run in the folder removes, if a signal left it.
        lookup $many -q --adif "$logs/crlf.adi" --output later.adi
        expect_status 0
        only . log.adi original.adi err running later.adi
    else
        only . log.adi original.adi err running
    fi
    ;;
long_name)
    # An OUT name as long as a name may be.
    name=$(printf '%0250d.adi' 0)
    lookup $many -q --adif log.adi --output "$name"
    expect_status 0
    same "$name" "$expected/crlf.adi"
    only . log.adi original.adi err "$name"
    ;;
output_dash)
    lookup $many -q --adif log.adi --output - >out.adi
    expect_status 0
    same out.adi "$expected/crlf.adi"
    only . log.adi original.adi err out.adi
    ;;
*)
    fail "no such case"
    ;;
esac
exit 0
