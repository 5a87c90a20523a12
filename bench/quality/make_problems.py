#!/usr/bin/env python3
"""Writes the quality suite's problem files, each at two mesh sizes.

Every problem is described once on its coarse grid, in shells; the fine
version is the same plate with shells half the size, every block of shells
covering the same area (so the same loads, supports and regions) and holes
drawn again at the finer grid. Writes problems/NAME-coarse.json,
problems/NAME-fine.json and problems/suite.tsv (name, mesh, file, nx, ny,
the mirror line the problem is symmetric about: x (left-right), z
(top-bottom) or -), problems/holdout.tsv for the problems kept out of
the suite (holdout below) and problems/others.tsv for those of other
kinds added after both (others below).

Usage: bench/quality/make_problems.py   (rewrites the files beside it)
"""

import json
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "problems")


def block(rows, cols, s):
    """A block of coarse shells as the same area on a grid s times finer."""
    return {"rows": [rows[0] * s, rows[1] * s + s - 1], "cols": [cols[0] * s, cols[1] * s + s - 1]}


def disc_shells(nx, ny, s, cx, cz, r_in, r_out):
    """Shells (labels) whose centres lie within r_in, and between r_in and r_out,
    of the point (cx, cz) in coarse shell sizes."""
    inner, ring = [], []
    for row in range(ny * s):
        for col in range(nx * s):
            d = math.hypot((col + 0.5) / s - cx, (row + 0.5) / s - cz)
            label = row * nx * s + col + 1
            if d < r_in:
                inner.append(label)
            elif d < r_out:
                ring.append(label)
    return inner, ring


def support(rows, cols, fix, s):
    return dict(block(rows, cols, s), fix=fix)


def load(rows, cols, force, s):
    return dict(block(rows, cols, s), force=force)


def pin_and_roller(nx, s):
    """A pin at the bottom left corner node and a roller at the bottom right one."""
    return [{"nodes": [1], "fix": "xz"}, {"nodes": [nx * s + 1], "fix": "z"}]


def corners(last_col, s):
    """The two bottom corner shells (blocks on the finer grid), solid."""
    return [dict(block([0, 0], [c, c], s), role="solid") for c in (0, last_col)]


def case(name, loads, weight=1):
    return {"name": name, "weight": weight, "loads": loads}


def problems(s):
    """(name, nx, ny, symmetry, supports, load cases, regions) on the grid s times finer."""
    P = []
    # Half an MBB beam: the symmetry edge held in x, a roller at the far
    # bottom corner, the load at the top of the symmetry edge.
    P.append(("mbb-half", 72, 24, "-",
              [support([0, 23], [0, 0], "x", s), support([0, 0], [71, 71], "z", s)],
              [case("midspan", [load([23, 23], [0, 1], [0, -2e5], s)])], []))
    # The whole MBB beam on a pin and a roller, loaded at the middle of its
    # top. Each is a single corner node in a solid corner shell: a pin that
    # held a whole shell's nodes in x would also hold that shell's stretch,
    # which the roller's does not, and the beam would not be its own mirror.
    P.append(("mbb-full", 96, 24, "x", pin_and_roller(96, s),
              [case("midspan", [load([23, 23], [47, 48], [0, -4e5], s)])], corners(95, s)))
    # Cantilevers clamped along their left edge, short (2:1) and long (4:1),
    # loaded at the middle of the free edge and at its bottom corner.
    for name, nx, ny in (("cantilever-short", 60, 30), ("cantilever-long", 96, 24)):
        clamp = support([0, ny - 1], [0, 0], "xz", s)
        P.append((name + "-middle", nx, ny, "z", [clamp],
                  [case("tip", [load([ny // 2 - 1, ny // 2], [nx - 1, nx - 1], [0, -2e5], s)])], []))
        P.append((name + "-corner", nx, ny, "-", [clamp],
                  [case("tip", [load([0, 0], [nx - 1, nx - 1], [0, -2e5], s)])], []))
    # A Michell-type cantilever: only the middle quarter of the left edge
    # fixed, loaded at the middle of the right edge.
    P.append(("michell", 60, 40, "z", [support([15, 24], [0, 0], "xz", s)],
              [case("tip", [load([19, 20], [59, 59], [0, -2e5], s)])], []))
    # Bridges on two pins: the deck on top, and the deck at the bottom.
    pins = [support([0, 0], [0, 0], "xz", s), support([0, 0], [79, 79], "xz", s)]
    P.append(("bridge-top", 80, 40, "x", pins,
              [case("deck", [load([39, 39], [0, 79], [0, -8e5], s)])], []))
    P.append(("bridge-below", 80, 40, "x", pins,
              [case("deck", [load([0, 0], [1, 78], [0, -8e5], s)])], []))
    # An L-bracket: the upper-right block void, the top of the upright
    # clamped, loaded down at the tip of the arm.
    P.append(("l-bracket", 60, 60, "-", [support([59, 59], [0, 23], "xz", s)],
              [case("tip", [load([22, 23], [59, 59], [0, -2e5], s)])],
              [dict(block([24, 59], [24, 59], s), role="void")]))
    # A plate with three bolt holes, each a void disc in a solid ring: held
    # at the two on the left, pulled down at the one on the right.
    nx, ny = 80, 40
    holes = [disc_shells(nx, ny, s, cx, cz, 3.5, 6.0) for cx, cz in ((10, 10), (10, 30), (68, 20))]
    regions = []
    for inner, ring in holes:
        regions += [{"role": "void", "shells": inner}, {"role": "solid", "shells": ring}]
    P.append(("plate-holes", nx, ny, "z",
              [{"shells": holes[0][1], "fix": "xz"}, {"shells": holes[1][1], "fix": "xz"}],
              [case("bolt", [{"shells": holes[2][1], "force": [0, -2e5]}])], regions))
    # Two load cases: a cantilever loaded at its top and at its bottom
    # corner in turn, and a deck loaded at a third and at two thirds of its span.
    P.append(("cantilever-two-cases", 60, 30, "z", [support([0, 29], [0, 0], "xz", s)],
              [case("top", [load([29, 29], [59, 59], [0, -2e5], s)]),
               case("bottom", [load([0, 0], [59, 59], [0, -2e5], s)])], []))
    P.append(("deck-two-cases", 90, 30, "x", pin_and_roller(90, s),
              [case("left", [load([29, 29], [29, 30], [0, -2e5], s)]),
               case("right", [load([29, 29], [59, 60], [0, -2e5], s)])], corners(89, s)))
    # A beam clamped at both ends under a load spread along its top.
    P.append(("clamped-beam-distributed", 96, 24, "x",
              [support([0, 23], [0, 0], "xz", s), support([0, 23], [95, 95], "xz", s)],
              [case("top", [load([23, 23], [1, 94], [0, -9.6e5], s)])], []))
    return P


def holdout(s):
    """Problems kept out of the suite, to check that what the suite shows
    holds on others (run.sh --holdout): a wheel, a stubby cantilever loaded
    at its top corner, a bridge on three pins, a portal swayed sideways, a
    cantilever under an oblique load, one around a void hole, a beam under
    two loads, and a column pushed down and sideways at its top."""
    P = []
    P.append(("wheel", 60, 30, "x", pin_and_roller(60, s),
              [case("hub", [load([0, 0], [29, 30], [0, -2e5], s)])], corners(59, s)))
    P.append(("cantilever-3to1-top", 90, 30, "-", [support([0, 29], [0, 0], "xz", s)],
              [case("tip", [load([29, 29], [89, 89], [0, -2e5], s)])], []))
    P.append(("bridge-three-pins", 90, 30, "x",
              [support([0, 0], [0, 0], "xz", s), support([0, 0], [44, 45], "xz", s),
               support([0, 0], [89, 89], "xz", s)],
              [case("deck", [load([29, 29], [0, 89], [0, -9e5], s)])], []))
    P.append(("portal-sway", 60, 60, "-",
              [support([0, 0], [0, 9], "xz", s), support([0, 0], [50, 59], "xz", s)],
              [case("wind", [load([59, 59], [0, 0], [2e5, 0], s)])], []))
    P.append(("cantilever-oblique", 60, 40, "-", [support([0, 39], [0, 0], "xz", s)],
              [case("tip", [load([19, 20], [59, 59], [1e5, -2e5], s)])], []))
    inner, _ = disc_shells(80, 40, s, 40, 20, 8, 8)
    P.append(("cantilever-hole", 80, 40, "-", [support([0, 39], [0, 0], "xz", s)],
              [case("tip", [load([0, 0], [79, 79], [0, -2e5], s)])], [{"role": "void", "shells": inner}]))
    P.append(("beam-two-loads", 90, 30, "x", pin_and_roller(90, s),
              [case("both", [load([29, 29], [29, 30], [0, -2e5], s), load([29, 29], [59, 60], [0, -2e5], s)])],
              corners(89, s)))
    P.append(("column-lateral", 30, 90, "-", [support([0, 0], [0, 29], "xz", s)],
              [case("top", [load([89, 89], [14, 15], [5e4, -2e5], s)])], []))
    return P


def others(s):
    """Problems of other kinds, added after the suite and the holdout
    (run.sh --others): an arch under a load at the middle of the plate, a
    T-bracket with both arms loaded, a square sheared along its top, a beam
    loaded at a quarter of its span, a clamped beam loaded at the middle of
    its bottom, a cantilever carrying a load hung along its bottom edge, a
    cantilever under a couple at its tip, and one with a downward and a
    sideways load case."""
    P = []
    P.append(("arch-center", 80, 40, "x", [support([0, 0], [0, 0], "xz", s), support([0, 0], [79, 79], "xz", s)],
              [case("middle", [load([19, 20], [39, 40], [0, -2e5], s)])], []))
    P.append(("t-bracket", 60, 60, "x", [support([0, 0], [20, 39], "xz", s)],
              [case("arms", [load([59, 59], [0, 0], [0, -1e5], s), load([59, 59], [59, 59], [0, -1e5], s)])],
              [dict(block([0, 39], [0, 19], s), role="void"), dict(block([0, 39], [40, 59], s), role="void")]))
    P.append(("square-shear", 50, 50, "-", [support([0, 0], [0, 49], "xz", s)],
              [case("top", [load([49, 49], [0, 0], [1e5, 0], s), load([49, 49], [49, 49], [1e5, 0], s)])], []))
    P.append(("beam-quarter", 96, 24, "-", pin_and_roller(96, s),
              [case("quarter", [load([23, 23], [23, 24], [0, -2e5], s)])], corners(95, s)))
    P.append(("clamped-point-below", 80, 20, "x",
              [support([0, 19], [0, 0], "xz", s), support([0, 19], [79, 79], "xz", s)],
              [case("middle", [load([0, 0], [39, 40], [0, -2e5], s)])], []))
    P.append(("cantilever-hanging", 60, 20, "-", [support([0, 19], [0, 0], "xz", s)],
              [case("bottom", [load([0, 0], [1, 59], [0, -6e5], s)])], []))
    P.append(("cantilever-couple", 40, 40, "-", [support([0, 39], [0, 0], "xz", s)],
              [case("couple", [load([39, 39], [39, 39], [2e5, 0], s), load([0, 0], [39, 39], [-2e5, 0], s)])], []))
    P.append(("bracket-two-cases", 60, 40, "-", [support([0, 39], [0, 0], "xz", s)],
              [case("down", [load([19, 20], [59, 59], [0, -2e5], s)]),
               case("side", [load([39, 39], [59, 59], [2e5, 0], s)])], []))
    return P


def write(listing, make):
    rows = ["name\tmesh\tfile\tnx\tny\tsymmetry"]
    for mesh, s in (("coarse", 1), ("fine", 2)):
        for name, nx, ny, sym, supports, cases, regions in make(s):
            p = {"version": 1,
                 "mesh": {"nx": nx * s, "ny": ny * s, "shell_width": 100 / s, "shell_height": 100 / s},
                 "supports": supports, "load_cases": cases}
            if regions:
                p["regions"] = regions
            file = f"{name}-{mesh}.json"
            with open(os.path.join(OUT, file), "w") as f:
                json.dump(p, f)
                f.write("\n")
            rows.append(f"{name}\t{mesh}\t{file}\t{nx * s}\t{ny * s}\t{sym}")
    with open(os.path.join(OUT, listing), "w") as f:
        f.write("\n".join(rows) + "\n")


def main():
    os.makedirs(OUT, exist_ok=True)
    write("suite.tsv", problems)
    write("holdout.tsv", holdout)
    write("others.tsv", others)


if __name__ == "__main__":
    main()
