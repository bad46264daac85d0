#!/usr/bin/env python3
"""Checks every #include of the tree against the folder table in README.md.

The table's first column names folders, its last what they may include: other folders in
backticks, "standard library only", "wx" (the toolkit's headers) and "everything". A file
belongs to the row of its longest matching folder; its own folder is always allowed.
"""
import os
import re
import sys

ROOT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".c", ".inc")

# The C and C++ standard headers (and POSIX's, which the standard library layer may not use).
STANDARD = set(
    """algorithm any array atomic barrier bit bitset cassert cctype cerrno cfenv cfloat charconv
    chrono cinttypes climits clocale cmath codecvt compare complex concepts condition_variable
    coroutine csetjmp csignal cstdarg cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar
    cwctype deque exception execution expected filesystem format forward_list fstream functional
    future initializer_list iomanip ios iosfwd iostream istream iterator latch limits list locale
    map memory memory_resource mutex new numbers numeric optional ostream queue random ranges
    ratio regex scoped_allocator semaphore set shared_mutex source_location span sstream stack
    stdexcept stop_token streambuf string string_view syncstream system_error thread tuple
    type_traits typeindex typeinfo unordered_map unordered_set utility valarray variant vector
    version""".split()
)

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)


def read_table():
    text = open(os.path.join(ROOT, "README.md"), encoding="utf-8").read()
    section = text.split("## How the parts fit", 1)[1]
    rows = {}
    for line in section.splitlines():
        if not line.startswith("| `"):
            if rows and not line.startswith("|"):
                break
            continue
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        folders = re.findall(r"`([^`]+/)`", cells[0])
        rule = cells[-1]
        allowed = set(re.findall(r"`([^`]+/)`", rule))
        for folder in folders:
            rows[folder] = {
                "allowed": allowed | {folder},
                "everything": "everything" in rule,
                "wx": re.search(r"\bwx\b", rule) is not None,
                "standard_only": "standard library only" in rule,
            }
    return rows


def row_of(rows, path):
    best = None
    for folder in rows:
        if path.startswith(folder) and (best is None or len(folder) > len(best)):
            best = folder
    return best


def main():
    rows = read_table()
    faults = []
    for folder in rows:
        if not os.path.isdir(os.path.join(ROOT, folder)):
            faults.append(f"README names {folder}, which does not exist")
    for top, dirs, files in os.walk(ROOT):
        dirs[:] = [d for d in dirs if not d.startswith((".", "build"))]
        for name in files:
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.relpath(os.path.join(top, name), ROOT).replace(os.sep, "/")
            if "/" not in path:
                continue
            row = row_of(rows, path)
            if row is None:
                faults.append(f"{path}: its folder is missing from README's folder table")
                continue
            rule = rows[row]
            text = open(os.path.join(ROOT, path), encoding="utf-8", errors="replace").read()
            for kind, target in INCLUDE.findall(text):
                where = f"{path}: #include {kind}{target}{'>' if kind == '<' else kind}"
                if kind == "<":
                    if target.startswith("wx/") and not rule["wx"]:
                        faults.append(f"{where}: only {', '.join(f for f in rows if rows[f]['wx'])} include wx")
                    elif rule["standard_only"] and target not in STANDARD:
                        faults.append(f"{where}: {row} includes the standard library only")
                    continue
                local = os.path.normpath(os.path.join(os.path.dirname(path), target)).replace(os.sep, "/")
                resolved = local if os.path.exists(os.path.join(ROOT, local)) else target
                if not os.path.exists(os.path.join(ROOT, resolved)):
                    continue  # generated or found on a system path
                if rule["everything"]:
                    continue
                target_row = row_of(rows, resolved)
                if target_row is None or not any(resolved.startswith(f) for f in rule["allowed"]):
                    faults.append(f"{where}: {row} may include only {', '.join(sorted(rule['allowed']))}")
    for fault in faults:
        print(fault)
    checked = "the include graph agrees with README's folder table"
    print(f"{len(faults)} faults" if faults else checked)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
