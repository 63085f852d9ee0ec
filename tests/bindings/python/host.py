"""A Python host of the bindings: the raw call (the record byte for byte against the
expected file, the four results, 235 accepted and 234 refused, the buffer untouched on
every failure) and lookup(). Exits 0 when all hold, 1 otherwise.
    python3 host.py BINDINGS-FOLDER EXPECTED-RECORD-FILE MODULE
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


expected = open(sys.argv[2], "rb").read()
expect(len(expected) == 234, "the expected record is 234 bytes with its NUL")
callbook = ocb.load(sys.argv[3])
expect(isinstance(callbook.handle, ctypes.CDLL), "the module is bound as cdecl")

buffer = bytearray(b"Z" * 300)
expect(callbook.LookupCall(b"python", b"QZ7KVM", buffer, 235) == ocb.LookupFound, "QZ7KVM with 235 bytes is found")
expect(bytes(buffer[:234]) == expected, "the record is the expected bytes")
expect(bytes(buffer[234:]) == b"Z" * 66, "nothing is written past the record and its NUL")

buffer = ctypes.create_string_buffer(b"Z" * 300, 300)
expect(callbook.LookupCall(b"python", b"QZ7KVM", buffer, 234) == ocb.LookupBufferTooSmall, "234 bytes are too small")
expect(callbook.LookupCall(b"python", b"qz7kvm", buffer, 300) == ocb.LookupNotFound, "qz7kvm is not found")
expect(callbook.LookupCall(b"", b"QZ7KVM", buffer, 300) == ocb.LookupNoContext, "an empty context is refused")
expect(buffer.raw == b"Z" * 300, "failed lookups leave the buffer untouched")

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
print("Python host: all checks passed")
