"""Every binding carries the header's result codes, field codes and separator (and,
where it has them, the version) under the header's names and with the header's values,
so that none can drift from OrlixCallBook.h.
    python3 check_constants.py OrlixCallBook.h OrlixCallBook.pas OrlixCallBook.cs orlixcallbook/__init__.py index.js
"""
import re
import sys


def number(text):
    text = text.strip()
    if text.startswith("$"):
        return int(text[1:], 16)
    return int(text, 0)


def header_constants(path):
    source = open(path).read()
    constants = {}
    for enum in re.findall(r"enum\s+\w+\s*\{(.*?)\};", source, re.S):
        enum = re.sub(r"/\*.*?\*/", "", enum, flags=re.S)
        for name, value in re.findall(r"(\w+)\s*=\s*(0x[0-9A-Fa-f]+|\d+)", enum):
            constants[name] = int(value, 0)
    for name, value in re.findall(r"#define\s+(CallbookFieldSeparator|ORLIXCALLBOOK_VERSION_\w+)\s+(0x[0-9A-Fa-f]+|\d+)\s*$",
                                  source, re.M):
        constants[name] = int(value, 0)
    version = re.search(r'#define\s+ORLIXCALLBOOK_VERSION\s+"([^"]+)"', source)
    constants["ORLIXCALLBOOK_VERSION"] = version.group(1)
    return constants


def binding_constants(path):
    source = open(path).read()
    source = re.sub(r"//[^\n]*|\{[^$][^}]*\}|#[^\n]*", "", source) if path.endswith(".pas") else source
    found = {}
    for name, value in re.findall(r"\b(\w+)\s*=\s*(\$[0-9A-Fa-f]+|0x[0-9A-Fa-f]+|\d+)\s*[;,\n]", source):
        found[name] = number(value)
    for name, value in re.findall(r"\b(ORLIXCALLBOOK_VERSION|Version)\s*=\s*['\"]([^'\"]+)['\"]", source):
        found[name] = value
    return found


def main():
    header = header_constants(sys.argv[1])
    problems = []
    for path in sys.argv[2:]:
        found = binding_constants(path)
        for name, value in sorted(header.items()):
            key = name
            if path.endswith(".cs") and name.startswith("ORLIXCALLBOOK_VERSION"):
                if name != "ORLIXCALLBOOK_VERSION":
                    continue  # C# carries the version as Callbook.Version
                key = "Version"
            if key not in found:
                problems.append("%s: no %s" % (path, name))
            elif found[key] != value:
                problems.append("%s: %s is %r, the header says %r" % (path, name, found[key], value))
    if len(header) < 25:
        problems.append("only %d constants read from the header" % len(header))
    for problem in problems:
        print(problem, file=sys.stderr)
    if problems:
        return 1
    print("%d constants agree in %d bindings" % (len(header), len(sys.argv) - 2))
    return 0


if __name__ == "__main__":
    sys.exit(main())
