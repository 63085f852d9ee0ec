"""A Python host of the binding: the raw call through every case of the lookup table
(the answer, the record byte for byte against the expected file and nothing past it, the
buffer untouched on every failure), a bufferSize larger than the buffer refused before
the call, and lookup(). Exits 0 when all hold, 1 otherwise.
    python3 host.py BINDINGS-FOLDER EXPECTED-RECORD-FILE CASES-FILE MODULE
"""
import ctypes
import sys

sys.path.insert(0, sys.argv[1])
import orlixcallbook as ocb  # noqa: E402

failures = 0


def expect(ok, what):
    global failures
    if not ok:
        print("FAILED:", what, file=sys.stderr)
        failures += 1


def read_cases(path):
    """The rows of the cases file: name, context, call, bufferSize, expected, capacity
    (None for a null buffer); context and call are bytes, or None for a null pointer."""
    def text(field):
        return None if field == "-" else bytes.fromhex(field)

    rows = []
    with open(path, encoding="ascii") as lines:
        for line in lines:
            name, context, call, size, result, buffer = line.rstrip("\n").split("\t")
            rows.append((name, text(context), text(call), int(size), int(result),
                         None if buffer == "null" else int(buffer)))
    return rows


expected = open(sys.argv[2], "rb").read()
cases = read_cases(sys.argv[3])
expect(len(expected) == 234, "the expected record is 234 bytes with its NUL")
expect(len(cases) > 0, "the cases file holds cases")
callbook = ocb.load(sys.argv[4])
expect(isinstance(callbook.handle, ctypes.CDLL), "the module is bound as cdecl")

# Both kinds of buffer the raw call takes, each holding `capacity` bytes of 'Z'.
BUFFER_KINDS = {
    "bytearray": lambda capacity: bytearray(b"Z" * capacity),
    "ctypes array": lambda capacity: ctypes.create_string_buffer(b"Z" * capacity, capacity),
}

for name, context, call, size, result, capacity in cases:
    for kind, make in BUFFER_KINDS.items():
        buffer = None if capacity is None else make(capacity)
        answer = callbook.LookupCall(context, call, buffer, size)
        expect(answer == result, "%s (%s): answered %d, expected %d" % (name, kind, answer, result))
        if buffer is None:
            continue
        raw = bytes(buffer if isinstance(buffer, bytearray) else buffer.raw)
        if result == ocb.LookupFound:
            expect(raw[:234] == expected, "%s: the record is the expected bytes" % name)
            expect(raw[234:] == b"Z" * (capacity - 234), "%s: nothing written past the record and its NUL" % name)
        else:
            expect(raw == b"Z" * capacity, "%s: the buffer is untouched" % name)

# A size the buffer does not have is refused before the module could write past it.
for buffer in (bytearray(10), ctypes.create_string_buffer(10)):
    try:
        callbook.LookupCall(b"python", b"QZ7KVM", buffer, 100000)
        expect(False, "bufferSize 100000 with a %d-byte buffer is refused" % len(buffer))
    except ValueError:
        pass

fields = callbook.lookup("QZ7KVM")
expect(len(fields) == 20, "lookup gives 20 fields")
expect(fields[0] == (ocb.CallbookFieldCallsign, b"QZ7KVM"), "the first field is the callsign")
expect(fields[13] == (ocb.CallbookFieldGridLocator, b"KO31WG"), "the grid locator")
expect(fields[19][0] == ocb.CallbookFieldRemarks, "the last field is the remarks")
for call, kwargs, result in [(b"N0CALL", {}, ocb.LookupNotFound), (b"QZ7KVM", {"context": b""}, ocb.LookupNoContext),
                             (b"QZ7KVM", {"bufferSize": 234}, ocb.LookupBufferTooSmall)]:
    try:
        callbook.lookup(call, **kwargs)
        expect(False, "lookup of %r %r raises" % (call, kwargs))
    except ocb.LookupFailed as error:
        expect(error.result == result, "lookup of %r %r carries result %d" % (call, kwargs, result))
try:
    callbook.lookup(b"QZ7KVM\0")
    expect(False, "a NUL inside the callsign is refused")
except ValueError:
    pass

if failures:
    sys.exit(1)
print("Python host: %d cases, all checks passed" % len(cases))
