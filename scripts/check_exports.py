#!/usr/bin/env python3
"""Checks that a library built with hidden visibility exports nothing of its
internal headers, marks every class of its installed headers, and that no
program holds the library twice.

Usage: check_exports.py NM READELF SOURCE_DIR MARK LIBRARY [PROGRAM...]

Every class, struct and union that an installed header under SOURCE_DIR
defines at namespace level (at the start of a line, as the house format puts
it) must carry MARK after its key word: without it, its members, vtable and
type information stay inside the library. Headers of tests/, bench/, fuzz/,
internal/ and testing/ (a library of its own) are not installed API.

The internal names are the namespaces, classes and structs that the headers
in internal/ folders under SOURCE_DIR define; the check fails when a dynamic
symbol of LIBRARY is named within one of them (or when LIBRARY exports
nothing). Each
PROGRAM links the library's static variant: it fails when LIBRARY is among
the shared objects that PROGRAM loads, directly or through another library,
since the program would then hold two copies of the library's globals.
"""
import os
import re
import subprocess
import sys

DEFINITION = re.compile(r"^\s*(?:namespace|class|struct)\s+(?:\w+\s+)?(\w+)\s*(?:final\s*)?[:{]",
                        re.M)
CLASS_LINE = re.compile(r"^(?:class|struct|union)\s+(\w+)\b(?!\s*;)(.*)$", re.M)
NOT_API = {"tests", "bench", "fuzz", "internal", "testing"}
SPECIAL = re.compile(r"^(?:vtable|typeinfo|typeinfo name|VTT|guard variable) for ")


def internal_names(source_dir):
    names = set()
    for dirpath, _, filenames in os.walk(source_dir):
        if os.path.basename(dirpath) != "internal":
            continue
        for name in filenames:
            if name.endswith(".h"):
                with open(os.path.join(dirpath, name), encoding="utf-8") as f:
                    names.update(DEFINITION.findall(f.read()))
    return names


def unmarked_classes(source_dir, mark):
    faults = []
    for dirpath, dirnames, filenames in os.walk(source_dir):
        dirnames[:] = sorted(d for d in dirnames if d not in NOT_API)
        for name in sorted(filenames):
            if not name.endswith(".h"):
                continue
            path = os.path.join(dirpath, name)
            with open(path, encoding="utf-8") as f:
                text = f.read()
            for m in CLASS_LINE.finditer(text):
                if m.group(1) != mark:
                    line = text.count("\n", 0, m.start()) + 1
                    faults.append(f"{path}:{line}: {m.group(1)} is not marked {mark}")
    return faults


def exported(nm, library):
    out = subprocess.run([nm, "-D", "--defined-only", "-C", library], check=True,
                         capture_output=True, text=True).stdout
    # "address type name": the name is everything after the second field.
    return [line.split(None, 2)[2] for line in out.splitlines() if len(line.split(None, 2)) == 3]


def owner_part(symbol):
    """The qualified name of a demangled symbol, without its parameters."""
    symbol = SPECIAL.sub("", symbol)
    depth = 0
    for i, c in enumerate(symbol):
        if c == "<":
            depth += 1
        elif c == ">":
            depth -= 1
        elif c == "(" and depth == 0 and i > 0 and not symbol.startswith("operator", i - 8):
            return symbol[:i]
    return symbol


def dynamic(readelf, path):
    """(NEEDED sonames, search folders) of one ELF file."""
    out = subprocess.run([readelf, "-d", "-W", path], check=True, capture_output=True,
                         text=True).stdout
    needed = re.findall(r"\(NEEDED\)\s+Shared library: \[([^]]+)\]", out)
    folders = []
    for paths in re.findall(r"\((?:RUNPATH|RPATH)\)\s+Library (?:runpath|rpath): \[([^]]*)\]", out):
        folders += [p.replace("$ORIGIN", os.path.dirname(os.path.abspath(path)))
                    for p in paths.split(":") if p]
    return needed, folders


def soname(readelf, library):
    out = subprocess.run([readelf, "-d", "-W", library], check=True, capture_output=True,
                         text=True).stdout
    m = re.search(r"\(SONAME\)\s+Library soname: \[([^]]+)\]", out)
    return m.group(1) if m else os.path.basename(library)


def loaded(readelf, program):
    """Sonames of the shared objects of the build that program loads, found
    through the run paths (system libraries, found elsewhere, are left out)."""
    seen, todo = set(), [program]
    while todo:
        needed, folders = dynamic(readelf, todo.pop())
        for name in needed:
            if name in seen:
                continue
            seen.add(name)
            for folder in folders:
                candidate = os.path.join(folder, name)
                if os.path.exists(candidate):
                    todo.append(candidate)
                    break
    return seen


def main():
    if len(sys.argv) < 6:
        sys.exit(__doc__)
    nm, readelf, source_dir, mark, library = sys.argv[1:6]
    programs = sys.argv[6:]
    names = internal_names(source_dir)
    owned = re.compile(r"(?:^|[\s<,*&])(?:" + "|".join(map(re.escape, sorted(names))) +
                       r")(?:::|<|$)") if names else None
    symbols = exported(nm, library)
    faults = unmarked_classes(source_dir, mark)
    if not symbols:
        faults.append(f"{library} exports no symbol")
    if owned:
        faults += [f"exported internal symbol: {s}" for s in symbols if owned.search(owner_part(s))]
    library_soname = soname(readelf, library)
    for program in programs:
        if not os.path.exists(program):
            faults.append(f"{program} is not built")
        elif library_soname in loaded(readelf, program):
            faults.append(f"{program} links the static variant and loads {library_soname} too")
    for fault in faults:
        print(fault)
    print(f"{os.path.basename(library)}: {len(symbols)} exported symbols, internal names: "
          f"{', '.join(sorted(names))}; {len(programs)} program(s) of the static variant; "
          f"{len(faults)} fault(s)")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
