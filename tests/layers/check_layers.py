#!/usr/bin/env python3
"""Fails when folders of the app include each other, directly or round a loop.

The arrows of `#include "<folder>/..."` between the folders of src/app go one way only: a
screen may use the operations or another screen below it, never one that uses it back.
common/ is below everything and includes no other folder of the app; includes of folders
that are not the app's (the core, the platform) are not arrows here.

Usage: check_layers.py <src/app>   or   check_layers.py --self-test
"""

import pathlib
import re
import sys

BASE = "common"

# Arrows that are known and on their way out: (from, to). Empty: keep it so.
ALLOWED = set()

INCLUDE = re.compile(r'^\s*#\s*include\s*"(([A-Za-z0-9_]+)/[^"]+)"', re.MULTILINE)


def read_arrows(app):
    """{(from, to): "file:line includes path"} for every include of another app folder."""
    folders = {p.name for p in app.iterdir() if p.is_dir()}
    arrows = {}
    for folder in sorted(folders):
        for path in sorted((app / folder).iterdir()):
            if path.suffix not in (".h", ".cpp"):
                continue
            text = path.read_text(encoding="utf-8")
            for m in INCLUDE.finditer(text):
                target = m.group(2)
                if target == folder or target not in folders:
                    continue
                line = text.count("\n", 0, m.start()) + 1
                where = f"{folder}/{path.name}:{line} includes {m.group(1)}"
                arrows.setdefault((folder, target), where)
    return arrows


def cycles(edges):
    """Each group of folders that reach each other: (its folders, one loop [a, b, ..., a])."""
    graph = {}
    for a, b in edges:
        graph.setdefault(a, set()).add(b)
        graph.setdefault(b, set())
    # Tarjan's strongly connected components.
    index, low, stack, on_stack, groups = {}, {}, [], set(), []

    def visit(v):
        index[v] = low[v] = len(index)
        stack.append(v)
        on_stack.add(v)
        for w in sorted(graph[v]):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            group = set()
            while True:
                w = stack.pop()
                on_stack.discard(w)
                group.add(w)
                if w == v:
                    break
            if len(group) > 1:
                groups.append(group)

    for v in sorted(graph):
        if v not in index:
            visit(v)
    loops = []
    for group in groups:
        # The shortest way round from the group's first folder back to it.
        start = min(group)
        paths = {start: [start]}
        queue = [start]
        loop = None
        while queue and loop is None:
            v = queue.pop(0)
            for w in sorted(graph[v] & group):
                if w == start:
                    loop = paths[v] + [start]
                    break
                if w not in paths:
                    paths[w] = paths[v] + [w]
                    queue.append(w)
        loops.append((sorted(group), loop))
    return sorted(loops)


def problems(arrows):
    out = []
    for (a, b), where in sorted(arrows.items()):
        if a == BASE:
            out.append(f"{BASE}/ includes another folder of the app: {where}")
    edges = {e for e in arrows if e not in ALLOWED and BASE not in e}
    for members, loop in cycles(edges):
        out.append(f"folders reach each other: {', '.join(members)}; one way round: "
                   + " -> ".join(loop))
        for a, b in zip(loop, loop[1:]):
            out.append(f"    {arrows[(a, b)]}")
    return out


def self_test():
    # (arrows, what the check must name; empty: the arrows are fine)
    def graph(*pairs):
        return {(a, b): f"{a}/x.cpp:1 includes {b}/y.h" for a, b in pairs}

    cases = [
        (graph(("drive", "entries"), ("viewer", "entries"), ("shell", "drive")), []),
        (graph(("drive", "viewer"), ("viewer", "drive")), ["drive -> viewer -> drive"]),
        (graph(("a", "b"), ("b", "c"), ("c", "a"), ("c", "d")), ["a -> b -> c -> a"]),
        (graph(("a", "b"), ("b", "a"), ("x", "y"), ("y", "z"), ("z", "x")),
         ["a -> b -> a", "x -> y -> z -> x"]),
        (graph(("common", "drive")), ["common/ includes"]),
        (graph(("admin", "account"), ("account", "admin")), ["account -> admin -> account"]),
        (graph(("account", "admin"), ("admin", "shares"), ("shares", "account")),
         ["account -> admin -> shares -> account"]),
    ]
    failed = 0
    for arrows, expected in cases:
        found = [p for p in problems(arrows) if not p.startswith("    ")]
        ok = len(found) == len(expected) and all(e in f for e, f in zip(expected, found))
        if not ok:
            failed += 1
            print(f"FAIL {sorted(arrows)}: expected {expected}, got {found}")
    return 1 if failed else 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    if len(argv) != 2:
        print(__doc__.strip().splitlines()[-1])
        return 2
    found = problems(read_arrows(pathlib.Path(argv[1])))
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
