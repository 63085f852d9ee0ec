"""Run from a venv that has the orlixcallbook wheel installed, from a folder of no
importance and with nothing on the library path: load() with no path finds the module
the wheel carries, and the record is the expected one.
    python wheel_host.py EXPECTED-RECORD-FILE
"""
import os
import sys

import orlixcallbook

expected = open(sys.argv[1], "rb").read()
callbook = orlixcallbook.load()
package = os.path.dirname(os.path.abspath(orlixcallbook.__file__))
if os.path.dirname(callbook.path) != package:
    sys.exit("loaded %s, not the module in %s" % (callbook.path, package))
if "site-packages" not in package:
    sys.exit("orlixcallbook came from %s, not the venv" % package)
fields = callbook.lookup(b"QZ7KVM")
record = b"".join(bytes([1, code]) + text for code, text in fields) + b"\0"
if record != expected:
    sys.exit("the record differs from the expected one")
print("the wheel's module answers from", callbook.path)
