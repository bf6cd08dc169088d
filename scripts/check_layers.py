#!/usr/bin/env python3
"""Checks every #include "..." of the libraries against the layer table in
docs/ARCHITECTURE.md (section "Layers"), prints the include graph between
libfbkit's folders and fails on an include the table does not allow or on a
cycle between fbkit's folders.

Usage: check_layers.py [SOURCE_ROOT]

Each row of the table names a folder and the folders its sources may include
besides their own. A file belongs to the longest folder of the table that
holds it; files under tests/, bench/ and fuzz/ folders are left out (they
test a folder from above). Single files allowed to cross a layer are rows of
their own. Headers in internal/ folders are not installed, so no header
outside one may include them.
"""
import os
import re
import sys

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                       os.path.join(os.path.dirname(__file__), ".."))
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SOURCE_ENDINGS = (".h", ".hpp", ".c", ".cc", ".cpp")
LEFT_OUT_FOLDERS = {"tests", "bench", "fuzz", "build", ".git"}


def read_table():
    """{folder: set of folders it may include} from the Layers section."""
    path = os.path.join(ROOT, "docs", "ARCHITECTURE.md")
    rules, in_section = {}, False
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("## "):
                in_section = line.strip() == "## Layers"
                continue
            if not in_section or not line.startswith("| `"):
                continue
            cells = [c.strip() for c in line.strip().strip("|").split("|")]
            folder = cells[0].strip("`")
            allowed = set(re.findall(r"`([^`]+)`", cells[1])) if len(cells) > 1 else set()
            rules[folder] = allowed
    if not rules:
        sys.exit("check_layers: no layer table found in docs/ARCHITECTURE.md")
    return rules


def owner(path, rules):
    """The longest table entry (folder or file) that holds path, or None."""
    best = None
    for folder in rules:
        if path == folder or path.startswith(folder.rstrip("/") + "/"):
            if best is None or len(folder) > len(best):
                best = folder
    return best


def main():
    rules = read_table()
    violations, graph = [], {}
    for top in sorted(os.listdir(ROOT)):
        for dirpath, dirnames, filenames in os.walk(os.path.join(ROOT, top)):
            dirnames[:] = [d for d in dirnames if d not in LEFT_OUT_FOLDERS and not d.endswith("_seeds")]
            for name in sorted(filenames):
                if not name.endswith(SOURCE_ENDINGS):
                    continue
                full = os.path.join(dirpath, name)
                rel = os.path.relpath(full, ROOT)
                src = owner(rel, rules)
                if src is None:
                    continue
                with open(full, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        target = m.group(1)
                        if ("/internal/" in target and rel.endswith((".h", ".hpp"))
                                and "/internal/" not in rel):
                            violations.append(f"{rel}:{number}: an installed header may not include "
                                              f"the internal header {target}")
                        dst = owner(target, rules)
                        if dst is None or dst == src:
                            continue
                        dst_folder = owner(os.path.dirname(target), rules) or dst
                        if src.startswith("fbkit/") and dst_folder.startswith("fbkit/"):
                            graph.setdefault(src, set()).add(dst_folder)
                        if not any(p == a or p.startswith(a.rstrip("/") + "/")
                                   for a in rules[src] for p in (dst, target)):
                            violations.append(f"{rel}:{number}: {src} may not include {target} ({dst})")

    print("include graph between fbkit's folders:")
    for src in sorted(graph):
        print(f"  {src} -> {', '.join(sorted(graph[src]))}")

    # A cycle between folders is a violation even where each edge is allowed.
    state, cycle = {}, []

    def visit(node, path):
        state[node] = "open"
        for nxt in sorted(graph.get(node, ())):
            if state.get(nxt) == "open":
                cycle.extend(path[path.index(nxt):] + [nxt] if nxt in path else [node, nxt])
                return True
            if nxt not in state and visit(nxt, path + [nxt]):
                return True
        state[node] = "done"
        return False

    for node in sorted(graph):
        if node not in state and visit(node, [node]):
            break
    if cycle:
        violations.append("cycle between fbkit's folders: " + " -> ".join(cycle))

    for v in violations:
        print(v)
    print(f"layers: {len(violations)} violation(s)")
    return 1 if violations else 0


if __name__ == "__main__":
    sys.exit(main())
