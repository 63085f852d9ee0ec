"""The order in which orlixcallbook.load() looks for the library, on Linux: the path
given; ORLIXCALLBOOK_LIBRARY; the package's own folder; the system's loader. Each case
runs a fresh Python with copies of the library in places of its own, and checks which
copy was loaded. Exits 0 when every case holds.
    python3 load_order.py BINDINGS-FOLDER LIBRARY
"""
import os
import shutil
import subprocess
import sys
import tempfile

bindings, library = sys.argv[1], sys.argv[2]
name = "libOrlixCallBook.so.1"
work = tempfile.mkdtemp()
failures = 0

# Four places, each with a copy of the library, and a package folder with the binding.
places = {}
for place in ("given", "variable", "system"):
    os.makedirs(os.path.join(work, place))
    places[place] = os.path.join(work, place, name)
    shutil.copy(library, places[place])
package = os.path.join(work, "site")
shutil.copytree(os.path.join(bindings, "orlixcallbook"), os.path.join(package, "orlixcallbook"))
places["package"] = os.path.join(package, "orlixcallbook", name)
shutil.copy(library, places["package"])

PROBE = """
import sys
sys.path.insert(0, sys.argv[1])
import orlixcallbook
given = sys.argv[2] if len(sys.argv) > 2 else None
try:
    callbook = orlixcallbook.load(given)
except OSError as error:
    print("FAILED", error)
    sys.exit(0)
assert callbook.lookup(b"QZ7KVM")[0] == (2, b"QZ7KVM")
print(callbook.path)
"""


def loaded(given=None, variable=None, system=True, bundled=True):
    env = {k: v for k, v in os.environ.items() if k not in ("ORLIXCALLBOOK_LIBRARY", "LD_LIBRARY_PATH")}
    if variable:
        env["ORLIXCALLBOOK_LIBRARY"] = variable
    if system:
        env["LD_LIBRARY_PATH"] = os.path.dirname(places["system"])
    bundle = places["package"]
    if not bundled and os.path.exists(bundle):
        os.rename(bundle, bundle + ".away")
    if bundled and os.path.exists(bundle + ".away"):
        os.rename(bundle + ".away", bundle)
    args = [sys.executable, "-c", PROBE, package] + ([given] if given else [])
    return subprocess.run(args, env=env, cwd=work, capture_output=True, text=True).stdout.strip()


def expect(what, got, wanted):
    global failures
    if got != wanted:
        print("FAILED: %s: loaded %r, not %r" % (what, got, wanted), file=sys.stderr)
        failures += 1


expect("the path given comes first", loaded(given=places["given"], variable=places["variable"]), places["given"])
expect("then ORLIXCALLBOOK_LIBRARY", loaded(variable=places["variable"]), places["variable"])
expect("then the package's folder", loaded(), places["package"])
expect("then the system's loader", loaded(bundled=False), name)

# Nothing anywhere: the error says where it looked.
message = loaded(system=False, bundled=False)
for place in (places["package"], "the system's loader"):
    if place not in message:
        print("FAILED: the error does not name %r: %s" % (place, message), file=sys.stderr)
        failures += 1
# A path given that is not there is not replaced by another library.
missing = loaded(given=os.path.join(work, "none", name))
if not missing.startswith("FAILED") or "not there" not in missing:
    print("FAILED: a missing path given: %s" % missing, file=sys.stderr)
    failures += 1

shutil.rmtree(work)
sys.exit(1 if failures else 0)
