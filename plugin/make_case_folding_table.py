#!/usr/bin/env python3
"""Writes CaseFoldingTable.h, the simple case folding that SameFileKey uses.

Run by hand, from the top of the tree, when the Unicode data moves on
(apt-get install unicode-data):

    python3 plugin/make_case_folding_table.py \
        /usr/share/unicode/CaseFolding.txt > plugin/CaseFoldingTable.h

Only the simple foldings are kept (status C and S): one character to one
character, as a file system that ignores case compares names. The full
foldings (F) change a name's length and the Turkic ones (T) depend on the
language, so neither is taken.

The table is a sorted list of runs: every stride-th character from first to
last folds to itself plus delta. Runs of stride 1 hold whole alphabets
(A-Z, Cyrillic, Armenian, fullwidth Latin); runs of stride 2 the capitals and
small letters that alternate (Latin Extended-A, Coptic).
"""

import re
import sys


def read_foldings(path):
    foldings = {}
    version = None
    with open(path, encoding="utf-8") as data:
        for line in data:
            if version is None:
                found = re.match(r"#\s*CaseFolding-(\S+)\.txt", line)
                if found:
                    version = found.group(1)
            body = line.split("#", 1)[0].strip()
            if not body:
                continue
            code, status, mapping = [field.strip() for field in body.split(";")[:3]]
            if status not in ("C", "S"):
                continue
            foldings[int(code, 16)] = int(mapping, 16)
    if version is None:
        sys.exit(f"{path}: no CaseFolding version line")
    return version, foldings


def runs_of(foldings):
    runs = []  # [first, last, delta, stride]
    for code in sorted(foldings):
        delta = foldings[code] - code
        if runs:
            run = runs[-1]
            gap = code - run[1]
            if run[2] == delta and (gap == run[3] or (run[0] == run[1] and gap in (1, 2))):
                run[1] = code
                run[3] = gap
                continue
        runs.append([code, code, delta, 1])
    return runs


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_case_folding_table.py CaseFolding.txt > CaseFoldingTable.h")
    version, foldings = read_foldings(sys.argv[1])
    runs = runs_of(foldings)
    # Every character the table covers folds as the data says, and no other.
    for first, last, delta, stride in runs:
        for code in range(first, last + 1, stride):
            assert foldings.pop(code) == code + delta
    assert not foldings
    out = sys.stdout
    out.write("#pragma once\n\n")
    out.write(f"// Made by plugin/make_case_folding_table.py from CaseFolding-{version}.txt\n")
    out.write("// (Debian's unicode-data package); do not edit, run it again from the top\n")
    out.write("// of the tree, after apt-get install unicode-data:\n")
    out.write("//   python3 plugin/make_case_folding_table.py FOLDING > plugin/CaseFoldingTable.h\n")
    out.write("// with FOLDING /usr/share/unicode/CaseFolding.txt.\n")
    out.write("//\n")
    out.write("// The simple case folding as runs, sorted by their first character: every\n")
    out.write("// stride-th character from first to last folds to itself plus delta.\n\n")
    out.write("#include <cstdint>\n\n")
    out.write("struct CaseFoldingRun {\n")
    out.write("  char32_t first;\n")
    out.write("  char32_t last;\n")
    out.write("  std::int32_t delta;\n")
    out.write("  std::int32_t stride;\n")
    out.write("};\n\n")
    # One run a line, as the data lists them, not packed by the formatter.
    out.write("// clang-format off\n")
    out.write("constexpr CaseFoldingRun kCaseFoldingRuns[] = {\n")
    for first, last, delta, stride in runs:
        out.write(f"    {{0x{first:04X}, 0x{last:04X}, {delta}, {stride}}},\n")
    out.write("};\n")
    out.write("// clang-format on\n")


if __name__ == "__main__":
    main()
