"""A Windows wheel: its file name and WHEEL tags name the platform, it holds the binding
and OrlixCallBook.dll beside it, and the DLL's PE machine field is the platform's.
    python check_windows_wheel.py WHEEL win32|win_amd64
"""
import struct
import sys
import zipfile

wheel, platform = sys.argv[1], sys.argv[2]
machine = {"win32": 0x14C, "win_amd64": 0x8664}[platform]
problems = []
if not wheel.endswith("-py3-none-%s.whl" % platform):
    problems.append("the file name is not tagged py3-none-%s" % platform)
with zipfile.ZipFile(wheel) as archive:
    names = archive.namelist()
    tags = [line for line in archive.read(next(n for n in names if n.endswith(".dist-info/WHEEL"))).decode().splitlines()
            if line.startswith("Tag:")]
    if tags != ["Tag: py3-none-%s" % platform]:
        problems.append("WHEEL says %s" % tags)
    dll = [n for n in names if n.endswith("orlixcallbook/OrlixCallBook.dll")]
    init = [n for n in names if n.endswith("orlixcallbook/__init__.py")]
    if len(dll) != 1 or len(init) != 1:
        problems.append("the wheel holds %s" % names)
    else:
        image = archive.read(dll[0])
        pe = struct.unpack_from("<I", image, 0x3C)[0]
        if image[:2] != b"MZ" or image[pe:pe + 4] != b"PE\0\0":
            problems.append("OrlixCallBook.dll is no PE image")
        elif struct.unpack_from("<H", image, pe + 4)[0] != machine:
            problems.append("OrlixCallBook.dll is for machine 0x%04X" % struct.unpack_from("<H", image, pe + 4)[0])
if problems:
    sys.exit("\n".join(problems))
print(wheel, "holds the", platform, "DLL")
