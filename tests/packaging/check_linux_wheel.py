"""The Linux wheel as pip and PyPI take it: tagged manylinux_2_N_x86_64 where N is at
least the newest glibc symbol version the library inside needs; laid out for platlib
(Root-Is-Purelib false, nothing under .data/purelib); LICENSE in the .dist-info; metadata
with a description and a project URL.
    python3 check_linux_wheel.py READELF WHEEL
"""
import re
import subprocess
import sys
import tempfile
import zipfile

readelf, path = sys.argv[1], sys.argv[2]
problems = []
match = re.search(r"-py3-none-manylinux_2_(\d+)_x86_64\.whl$", path)
if not match:
    sys.exit("%s: not tagged manylinux_2_N_x86_64" % path)
tagged = int(match.group(1))

with zipfile.ZipFile(path) as wheel:
    names = wheel.namelist()
    info = [name for name in names if re.match(r"[^/]+\.dist-info/", name)]
    meta = wheel.read(next(name for name in info if name.endswith("/METADATA"))).decode()
    wheel_file = wheel.read(next(name for name in info if name.endswith("/WHEEL"))).decode()
    libraries = [name for name in names if name.endswith("/libOrlixCallBook.so.1")]
    if len(libraries) != 1:
        problems.append("not one libOrlixCallBook.so.1 inside: %s" % libraries)
    else:
        with tempfile.NamedTemporaryFile() as library:
            library.write(wheel.read(libraries[0]))
            library.flush()
            versions = subprocess.run([readelf, "-V", "--wide", library.name], check=True,
                                      capture_output=True, text=True).stdout
        needed = [int(minor) for minor in re.findall(r"GLIBC_2\.(\d+)", versions)]
        if not needed:
            problems.append("readelf shows no glibc version the library needs")
        elif max(needed) > tagged:
            problems.append("the library needs GLIBC_2.%d, the tag says 2.%d" % (max(needed), tagged))

if "Root-Is-Purelib: false" not in wheel_file:
    problems.append("WHEEL does not say Root-Is-Purelib: false")
if "Tag: py3-none-manylinux_2_%d_x86_64" % tagged not in wheel_file:
    problems.append("WHEEL's Tag is not the file name's")
if any("/purelib/" in name for name in names):
    problems.append("files under .data/purelib")
if not any(re.search(r"\.dist-info/(licenses/)?LICENSE$", name) for name in info):
    problems.append("no LICENSE in the .dist-info")
if not re.search(r"^Project-URL: \w+, https://", meta, re.M) and not re.search(r"^Home-page: https://", meta, re.M):
    problems.append("METADATA names no project URL")
if "Description-Content-Type: text/markdown" not in meta or "orlixcallbook" not in meta.split("\n\n", 1)[-1]:
    problems.append("METADATA has no description")
for problem in problems:
    print("%s: %s" % (path, problem), file=sys.stderr)
if problems:
    sys.exit(1)
print("manylinux_2_%d_x86_64: %s" % (tagged, "platlib, licence, description and project URL"))
