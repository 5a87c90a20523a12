#!/usr/bin/python3
"""The quality bench's density reference on a small problem: its design is
one of the tool's (the alive count optimize aims at, solid, support and
load shells alive, void shells soft), the compliance it prints is the
tool's analysis of that design, it beats the design of the opposite
choice, a second run takes its figures from the cache, and the corner-only
contacts it prints are those of its design.

Usage: simp_reference_check.py SCRIPT ESOPLATE-BATCH   (exit 77: no numpy/scipy)
"""
import csv
import json
import os
import runpy
import subprocess
import sys
import tempfile
import types

try:
    import numpy  # noqa: F401
    import scipy  # noqa: F401
except ImportError:
    print("numpy and scipy are not installed")
    sys.exit(77)

script, batch = sys.argv[1], sys.argv[2]
# 16 x 8 shells clamped on the left, two tip cases; a void block and a solid shell.
PROBLEM = {
    "version": 1, "mesh": {"nx": 16, "ny": 8},
    "supports": [{"rows": [0, 7], "cols": [0, 0], "fix": "xz"}],
    "load_cases": [{"name": "top", "loads": [{"shells": [128], "force": [0, -1e5]}]},
                   {"name": "bottom", "weight": 0.5, "loads": [{"shells": [16], "force": [0, -1e5]}]}],
    "regions": [{"role": "void", "rows": [3, 4], "cols": [6, 7]}, {"role": "solid", "shells": [70]}],
}
VOID = {r * 16 + c + 1 for r in (3, 4) for c in (6, 7)}
SOLID = {70}
KEPT = {r * 16 + 1 for r in range(8)} | {128, 16}
failures = []
checks = 0


def check(ok, what):
    global checks
    checks += 1
    if not ok:
        failures.append(what)


def compliance(problem, design):
    out = subprocess.run([batch, "compliance", "--problem", problem, "--design", design],
                         check=True, capture_output=True, text=True).stdout
    return float(out.split("Compliance: ")[1].split()[0])


with tempfile.TemporaryDirectory() as d:
    problem = os.path.join(d, "p.json")
    cache = os.path.join(d, "cache.json")
    design = os.path.join(d, "design.csv")
    with open(problem, "w") as f:
        json.dump(PROBLEM, f)
    run = [sys.executable, script, "--batch", batch, "--problem", problem, "--fraction", "0.4", "--cache", cache]
    first = subprocess.run(run + ["--design", design], check=True, capture_output=True, text=True).stdout.split()
    check(first[0] == "reference" and first[2] == "filter" and first[4] == "iterations", "output " + str(first))
    c_ref, alive_count = float(first[1]), int(first[7])
    rows = list(csv.DictReader(open(design)))
    alive = {int(r["label"]) for r in rows if r["alive"] == "1"}
    design_shells = 128 - len(VOID) - len(SOLID)
    check(len(rows) == 128, "rows %d" % len(rows))
    check(alive_count == len(alive) == int(0.4 * design_shells) + len(SOLID),
          "alive %d / %d, not %d" % (alive_count, len(alive), int(0.4 * design_shells) + len(SOLID)))
    check(SOLID | KEPT <= alive, "solid, support or load shells soft: %s" % sorted((SOLID | KEPT) - alive))
    check(not (VOID & alive), "void shells alive: %s" % sorted(VOID & alive))
    check(abs(compliance(problem, design) - c_ref) <= 1e-9 * c_ref, "printed C is not the tool's")

    # The same count of the least dense shells is far less stiff.
    order = sorted((float(r["density"]), int(r["label"])) for r in rows if int(r["label"]) not in VOID | SOLID | KEPT)
    opposite = SOLID | KEPT | {e for _, e in order[:alive_count - len(SOLID | KEPT)]}
    other = os.path.join(d, "opposite.csv")
    with open(other, "w") as f:
        f.write("label,alive\n" + "".join(f"{e},{int(e in opposite)}\n" for e in range(1, 129)))
    c_opposite = compliance(problem, other)
    check(c_ref < 0.5 * c_opposite, "reference %g against the opposite design's %g" % (c_ref, c_opposite))

    # Every variant is cached; a rerun prints the cache's figures.
    entries = json.load(open(cache))
    check(sorted(e["filter"] for e in entries.values()) == ["density", "projection", "sensitivity"], "cache " + str(entries))
    for e in entries.values():
        e["compliance"] = 1.0 if e["filter"] == first[3] else 2.0
    json.dump(entries, open(cache, "w"))
    again = subprocess.run(run, check=True, capture_output=True, text=True).stdout.split()
    check(again[1] == "1" and again[3] == first[3], "the rerun did not read the cache: " + str(again))

    # The reference design's corner-only contacts, counted on the design written.
    cells = {int(r["label"]): r["alive"] == "1" for r in rows}
    at = lambda i, j: cells[j * 16 + i + 1]
    diagonal = sum((at(i, j) and at(i + 1, j + 1) and not at(i + 1, j) and not at(i, j + 1)) or
                   (at(i + 1, j) and at(i, j + 1) and not at(i, j) and not at(i + 1, j + 1))
                   for i in range(15) for j in range(7))
    check(first[8] == "corners" and int(first[9]) == diagonal, "corners %s, not %d" % (first[8:], diagonal))
    # A cache from before the count was kept: the best variant runs again.
    entries = json.load(open(cache))
    for e in entries.values():
        del e["corners"]
    json.dump(entries, open(cache, "w"))
    third = subprocess.run(run, check=True, capture_output=True, text=True).stdout.split()
    check(third[3] == first[3] and float(third[1]) == c_ref and third[9] == first[9],
          "a cache without corners: " + str(third))
    check(sum("corners" in e for e in json.load(open(cache)).values()) == 1, "the best variant's count not cached")

# The count itself, on small grids of known contacts.
corner_contacts = runpy.run_path(script)["corner_contacts"]
for name, nx, ny, alive, expected in [
        ("one diagonal pair", 2, 2, [1, 0, 0, 1], 1),
        ("the other diagonal", 2, 2, [0, 1, 1, 0], 1),
        ("a corner closed by a third shell", 2, 2, [1, 1, 0, 1], 0),
        ("a 3 x 3 checkerboard", 3, 3, [1, 0, 1, 0, 1, 0, 1, 0, 1], 4),
        ("a staircase of three", 3, 3, [1, 0, 0, 0, 1, 0, 0, 0, 1], 2),
        ("a full row", 3, 2, [1, 1, 1, 0, 0, 0], 0)]:
    grid = types.SimpleNamespace(nx=nx, ny=ny)
    got = corner_contacts(grid, numpy.array(alive, dtype=bool))
    check(got == expected, "%s: %d corners, not %d" % (name, got, expected))

for f in failures:
    print("FAILED:", f)
print("%d passed, %d failed" % (checks - len(failures), len(failures)))
sys.exit(1 if failures else 0)
