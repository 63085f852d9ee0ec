"""A host in Python: looks a callsign up through the orlixcallbook binding
(bindings/python) and prints each field's code and text.
    python3 lookup.py [CALLSIGN]
"""
import sys

import orlixcallbook

call = sys.argv[1] if len(sys.argv) > 1 else "QZ7KVM"
callbook = orlixcallbook.load()
try:
    fields = callbook.lookup(call)
except orlixcallbook.LookupFailed as failed:
    print("%s: lookup result %d" % (call, failed.result), file=sys.stderr)
    sys.exit(failed.result)
for code, text in fields:
    print("0x%02X %s" % (code, text.decode("latin-1")))
