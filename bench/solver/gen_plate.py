#!/usr/bin/env python3
"""Writes a plate analysis script in the form the tool writes CO.TCL.

usage: gen_plate.py NX NY OUT   (supports at shells 1, 2, NX, NX-1; loads in
UX at the last two shells; one element recorder per 100 shells)
"""
import sys


def e4(v):
    # 1.000E+002: three decimals, exponent with sign and three digits.
    if v == 0:
        return "0.000E+000"
    m, e = ("%.3E" % v).split("E")
    return "%sE%s%03d" % (m, "-" if int(e) < 0 else "+", abs(int(e)))


def main():
    nx, ny, out = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    node = lambda i, j: j * (nx + 1) + i + 1
    shell_nodes = lambda s: (lambda i, j: (node(i, j), node(i + 1, j), node(i + 1, j + 1), node(i, j + 1)))(
        (s - 1) % nx, (s - 1) // nx)
    fixed = set()
    for s in (1, 2, nx, nx - 1):
        fixed.update(shell_nodes(s))
    loaded = set()
    for s in (nx * ny, nx * ny - 1):
        loaded.update(shell_nodes(s))
    nn = (nx + 1) * (ny + 1)
    lines = ["wipe", "model basic -ndm 3 -ndf 6"]
    for j in range(ny + 1):
        for i in range(nx + 1):
            lines.append("node %d %s 0.000E+000 %s" % (node(i, j), e4(100.0 * i), e4(100.0 * j)))
    for k in range(1, nn + 1):
        lines.append("fix %d %s" % (k, "1 1 1 1 1 1;" if k in fixed else "0 1 0 1 0 1;"))
    lines += ["nDMaterial ElasticIsotropic 2 2.482E+004 0.3", "nDMaterial PlateFiber 601 2",
              "section PlateFiber 701 601 100.00", "nDMaterial ElasticIsotropic 3 0.01 0.3",
              "nDMaterial PlateFiber 602 3", "section PlateFiber 702 602 100.00"]
    for s in range(1, nx * ny + 1):
        n1, n2, n3, n4 = shell_nodes(s)
        lines.append("element ShellMITC4 %d %d %d %d %d 701" % (s, n1, n2, n3, n4))
    for r in range((nx * ny + 99) // 100):
        lines.append(" recorder Element -file ele%d.out -time -eleRange %d %d stresses"
                     % (r, 100 * r + 1, 100 * r + 100))
    lines.append("  pattern Plain 1 Linear { ")
    for k in sorted(loaded):
        lines.append("load %d 1.000E+005 0.000E+000 0.000E+000 0.000E+000 0.000E+000 0.000E+000" % k)
    lines += ["}", 'puts "analysis" ', "constraints Plain ", "numberer Plain", "system BandGeneral",
              "test EnergyIncr 1.0e-6 200", "algorithm Newton ", "integrator LoadControl 1",
              "analysis Static", "analyze 1 "]
    with open(out, "w", newline="") as f:
        f.write("\r\n".join(lines) + "\r\n")


if __name__ == "__main__":
    main()
