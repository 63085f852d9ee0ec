"""ctypes declarations of the OrlixCallBook callbook provider module.

    import orlixcallbook
    callbook = orlixcallbook.load()              # or load("path/to/libOrlixCallBook.so.1")
    for code, text in callbook.lookup(b"QZ7KVM"):
        print(hex(code), text)

`load` binds the module with ctypes.CDLL (the export is cdecl, so never WinDLL), looking
for it in this order: the path given; the file that ORLIXCALLBOOK_LIBRARY names; the folder
of this package (a library shipped beside it); then the system's loader (on Windows, the
folders of PATH, always by full path: Python 3.8 and later no longer look in the current
folder or PATH for a bare name). The raw
call, `LookupCall(context, call, buffer, bufferSize)`, passes bytes and a writable buffer
straight through; `lookup` builds the NUL-terminated strings, offers a buffer and splits
the record into (code, bytes) pairs, or raises LookupFailed with the result. Texts are
8-bit bytes passed through as stored; no code page is implied. Every constant here
carries the name and value it has in OrlixCallBook.h. No dependency beyond the standard
library.
"""

import ctypes
import os
import struct
import sys

ORLIXCALLBOOK_VERSION_MAJOR = 1
ORLIXCALLBOOK_VERSION_MINOR = 0
ORLIXCALLBOOK_VERSION_PATCH = 0
ORLIXCALLBOOK_VERSION = "1.0.0"

# Results of LookupCall. On every result but LookupFound the buffer is left as it was.
LookupFound = 0
LookupNotFound = 1
LookupNoContext = 2
LookupBufferTooSmall = 3

# The byte that opens every field of a record, and the field codes.
CallbookFieldSeparator = 0x01
CallbookFieldCallsign = 0x02
CallbookFieldGivenName = 0x03
CallbookFieldFamilyName = 0x04
CallbookFieldInitial = 0x05
CallbookFieldUnassigned06 = 0x06
CallbookFieldDate = 0x07
CallbookFieldStreet = 0x08
CallbookFieldCity = 0x09
CallbookFieldPostalCode = 0x0A
CallbookFieldUnassigned0B = 0x0B
CallbookFieldUnassigned0C = 0x0C
CallbookFieldLatitude = 0x0D
CallbookFieldLongitude = 0x0E
CallbookFieldGridLocator = 0x0F
CallbookFieldPostalAddress = 0x10
CallbookFieldEmail = 0x11
CallbookFieldWebPage = 0x12
CallbookFieldUnassigned13 = 0x13
CallbookFieldUnassigned14 = 0x14
CallbookFieldRemarks = 0xFF

_REASONS = {
    LookupNotFound: "not found in the callbook",
    LookupNoContext: "the context is empty",
    LookupBufferTooSmall: "the buffer is too small for the record",
}

DEFAULT_CONTEXT = b"orlixcallbook"
DEFAULT_BUFFER_SIZE = 4096


class LookupFailed(Exception):
    """A lookup that found no record; `result` is what LookupCall answered."""

    def __init__(self, call, result):
        self.call = call
        self.result = result
        super().__init__("%r: %s (result %d)" % (call, _REASONS.get(result, "unexpected answer"), result))


def _nul_terminated(text, what):
    """The bytes LookupCall is given for `text`: bytes as they are, a str as Latin-1
    (one byte a character), never with a NUL inside."""
    if isinstance(text, str):
        text = text.encode("latin-1")
    text = bytes(text)
    if b"\0" in text:
        raise ValueError("%s holds a NUL byte" % what)
    return text


class Callbook:
    """A loaded module. `handle` is the ctypes.CDLL; `path` what it was loaded from."""

    def __init__(self, handle):
        self.handle = handle
        self.path = getattr(handle, "_name", None)
        self._lookup = handle.LookupCall
        self._lookup.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_void_p, ctypes.c_int]
        self._lookup.restype = ctypes.c_int

    def LookupCall(self, context, call, buffer, bufferSize):
        """The raw call. context and call are bytes (or None for a null pointer); buffer
        is a writable bytearray or ctypes object (or None) holding at least bufferSize
        bytes, which the module may rely on: a larger bufferSize raises ValueError
        before the call, since the module would write past the buffer."""
        if buffer is None:
            address = None
        else:
            capacity = len(buffer) if isinstance(buffer, bytearray) else ctypes.sizeof(buffer)
            if bufferSize > capacity:
                raise ValueError("bufferSize %d exceeds the buffer's %d bytes" % (bufferSize, capacity))
            if isinstance(buffer, bytearray):
                address = ctypes.addressof((ctypes.c_char * capacity).from_buffer(buffer)) if buffer else None
            else:
                address = ctypes.addressof(buffer)
        return self._lookup(context, call, address, bufferSize)

    def lookup(self, call, context=DEFAULT_CONTEXT, bufferSize=DEFAULT_BUFFER_SIZE):
        """The record of `call` as a list of (code, bytes) pairs, in record order.
        Raises LookupFailed when the module finds none."""
        call_bytes = _nul_terminated(call, "the callsign")
        buffer = ctypes.create_string_buffer(max(bufferSize, 1))
        result = self.LookupCall(_nul_terminated(context, "the context"), call_bytes, buffer, bufferSize)
        if result != LookupFound:
            raise LookupFailed(call, result)
        return split_record(buffer.raw[: max(bufferSize, 0)])


def split_record(raw):
    """The fields of a record up to its NUL: the byte after every 0x01 is a code,
    whatever its value, and the text runs to the next 0x01."""
    record = raw.split(b"\0", 1)[0]
    fields = []
    for piece in record.split(bytes([CallbookFieldSeparator]))[1:]:
        if piece:
            fields.append((piece[0], piece[1:]))
    return fields


LIBRARY_VARIABLE = "ORLIXCALLBOOK_LIBRARY"


def _library_names():
    if sys.platform == "win32":
        return ["OrlixCallBook.dll"]
    if sys.platform == "darwin":
        return ["libOrlixCallBook.1.dylib", "libOrlixCallBook.dylib"]
    return ["libOrlixCallBook.so.1", "libOrlixCallBook.so"]


def _places(path):
    """Where load() looks, in order, as (how it was found, what ctypes is given)."""
    if path is not None:
        return [("the path given", os.path.abspath(os.fspath(path)))]
    named = os.environ.get(LIBRARY_VARIABLE)
    if named:
        return [(LIBRARY_VARIABLE, os.path.abspath(named))]
    here = os.path.dirname(os.path.abspath(__file__))
    places = [("this package's folder", os.path.join(here, name)) for name in _library_names()]
    if sys.platform == "win32":
        for folder in os.environ.get("PATH", "").split(os.pathsep):
            if folder:
                places.append(("PATH", os.path.join(os.path.abspath(folder), "OrlixCallBook.dll")))
    else:
        places += [("the system's loader", name) for name in _library_names()]
    return places


def load(path=None):
    """Loads the module with ctypes.CDLL: the file at `path` when given; else the file
    that ORLIXCALLBOOK_LIBRARY names, when set; else the first that loads of the library
    in this package's folder and the system's (the loader's search path; on Windows the
    folders of PATH). Raises OSError saying where it looked, and why each failed."""
    tried = []
    for how, place in _places(path):
        if os.path.isabs(place) and not os.path.exists(place):
            tried.append("%s (%s): not there" % (place, how))
            continue
        try:
            callbook = Callbook(ctypes.CDLL(place))
        except OSError as error:
            tried.append("%s (%s): %s" % (place, how, error))
            continue
        callbook.path = place
        return callbook
    bits = struct.calcsize("P") * 8
    note = ""
    if sys.platform == "win32":
        note = "; this Python is %d-bit and needs the %d-bit OrlixCallBook.dll" % (bits, bits)
    raise OSError("cannot load OrlixCallBook; looked at:\n  " + "\n  ".join(tried) + note)
