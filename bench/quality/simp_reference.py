#!/usr/bin/python3
"""A density reference for a problem file: SIMP on the same grid.

Penalised densities (penalty 3) on bilinear four-node plane-stress
elements of the problem's shell size, modulus, Poisson ratio and
thickness; a density or a sensitivity filter of radius ~1.5 shells, or the
density filter followed by a projection towards 0/1 (whose designs lose
less in the threshold: thin grey hangers under a distributed load become
solid); the optimality-criteria update; the soft section's modulus ratio
as the least stiffness. Supports hold the problem's x/z dofs, loads are its nodal forces,
several cases are summed with their weights, solid and void shells are
fixed at 1 and 0, and so are the support and load shells, which the tool
keeps alive (they count in the material as design shells do).

The densities are then made a design of the tool: the solid, support and
load shells alive, then the designable shells of highest density up to the
alive count optimize aims at (floor(fraction x design shells)). That design
is written as a shells table and judged by `esoplate-batch compliance`, the
tool's own shell analysis, so the tool's designs and the reference are
measured alike. The best of the three variants is the reference.

The problem is read as `esoplate-batch problem --problem FILE` prints it
(every selection as shells and nodes, masks as shells, defaults filled in),
so this script needs none of the file's shorthands.

Results are deterministic and kept in a cache file (by the problem as read,
the fraction and the settings), so a rerun only reads them.

Usage: simp_reference.py --batch BIN/esoplate-batch --problem FILE
           --fraction F [--filter all|density|sensitivity|projection] [--rmin R]
           [--max-iter N] [--cache FILE] [--design OUT.csv]
Prints one line: "reference <C> filter <name> iterations <n> alive <count>
corners <k>", k the corner-only contacts of the reference's design (two
alive shells meeting at a corner only, which the tool's designs may not
have).
"""

import argparse
import fcntl
import hashlib
import json
import math
import os
import subprocess
import sys
import tempfile

# One thread each: the solver's BLAS calls are small, and the bench runs
# several references side by side.
for _v in ("OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS"):
    os.environ.setdefault(_v, "1")

import numpy as np  # noqa: E402
import scipy.sparse as sp  # noqa: E402
import scipy.sparse.linalg as spla  # noqa: E402

# Changes whenever the optimization below changes what it gives: cached
# results of another version are not used.
VERSION = "simp-2"
PENALTY = 3.0
MOVE = 0.2


def tool(args):
    """What the tool prints; its message when it fails."""
    r = subprocess.run(args, capture_output=True, text=True)
    if r.returncode != 0:
        raise SystemExit(r.stderr.strip() or f"{args[0]} exited with {r.returncode}")
    return r.stdout


def read_problem(batch, path):
    """The problem as the tool reads it."""
    text = tool([batch, "problem", "--problem", path])
    return text, json.loads(text)


def corner_nodes(nx, shell):
    row, col = divmod(shell - 1, nx)
    n1 = row * (nx + 1) + col + 1
    return [n1, n1 + 1, n1 + nx + 1, n1 + nx + 2]


def selected_nodes(nx, entry):
    nodes = set(entry.get("nodes", []))
    for s in entry.get("shells", []):
        nodes.update(corner_nodes(nx, s))
    return sorted(nodes)


class Model:
    """The grid, its dofs (2 per node: x, z), supports, loads and roles."""

    def __init__(self, p):
        mesh, mat = p["mesh"], p["material"]
        self.nx, self.ny = mesh["nx"], mesh["ny"]
        self.a, self.b = mesh["shell_width"], mesh["shell_height"]
        self.E, self.nu, self.t = mat["E"], mat["nu"], mat["thickness"]
        self.emin = mat["E_soft"] / mat["E"]
        nx, ny = self.nx, self.ny
        self.nel = nx * ny
        self.ndof = 2 * (nx + 1) * (ny + 1)
        # Element dofs, corners counter-clockwise: N1 (bottom left), N2, N4, N3.
        rows, cols = np.divmod(np.arange(self.nel), nx)
        n1 = rows * (nx + 1) + cols  # 0-based node index
        corners = np.stack([n1, n1 + 1, n1 + nx + 2, n1 + nx + 1], axis=1)
        self.edof = np.empty((self.nel, 8), dtype=np.int64)
        self.edof[:, 0::2] = 2 * corners
        self.edof[:, 1::2] = 2 * corners + 1
        self.iK = np.kron(self.edof, np.ones((8, 1), dtype=np.int64)).ravel()
        self.jK = np.kron(self.edof, np.ones((1, 8), dtype=np.int64)).ravel()
        self.KE = self.element_stiffness()

        fixed = set()
        self.kept = set()  # support and load shells
        for s in p["supports"]:
            fix = s["fix"]
            for n in selected_nodes(nx, s):
                if fix in ("x", "xz", "all"):
                    fixed.add(2 * (n - 1))
                if fix in ("z", "xz", "all"):
                    fixed.add(2 * (n - 1) + 1)
            self.kept.update(s.get("shells", []))
        self.free = np.setdiff1d(np.arange(self.ndof), np.array(sorted(fixed), dtype=np.int64))
        self.weights = []
        F = np.zeros((self.ndof, len(p["load_cases"])))
        for k, c in enumerate(p["load_cases"]):
            self.weights.append(c["weight"])
            for load in c["loads"]:
                fx, fz = load["force_per_node"]
                for n in selected_nodes(nx, load):
                    F[2 * (n - 1), k] += fx
                    F[2 * (n - 1) + 1, k] += fz
                self.kept.update(load.get("shells", []))
        self.F = F
        self.weights = np.array(self.weights)
        self.role = np.zeros(self.nel, dtype=np.int8)  # 0 design, 1 solid, 2 void
        for r in p.get("regions", []):
            for s in r["shells"]:
                self.role[s - 1] = 1 if r["role"] == "solid" else 2

    def element_stiffness(self):
        """Q4 plane stress, 2 x 2 Gauss points, unit modulus."""
        a, b, nu = self.a, self.b, self.nu
        D = np.array([[1, nu, 0], [nu, 1, 0], [0, 0, (1 - nu) / 2]]) / (1 - nu * nu)
        xi_n = np.array([-1, 1, 1, -1])
        eta_n = np.array([-1, -1, 1, 1])
        KE = np.zeros((8, 8))
        g = 1 / math.sqrt(3)
        for xi in (-g, g):
            for eta in (-g, g):
                dN_dxi = xi_n * (1 + eta_n * eta) / 4
                dN_deta = eta_n * (1 + xi_n * xi) / 4
                dN_dx, dN_dz = dN_dxi * 2 / a, dN_deta * 2 / b
                B = np.zeros((3, 8))
                B[0, 0::2] = dN_dx
                B[1, 1::2] = dN_dz
                B[2, 0::2] = dN_dz
                B[2, 1::2] = dN_dx
                KE += B.T @ D @ B * (a * b / 4) * self.t
        return KE

    def solve(self, stiffness):
        """Displacements of every case for element stiffness factors."""
        sK = (self.KE.ravel()[None, :] * (self.E * stiffness)[:, None]).ravel()
        K = sp.coo_matrix((sK, (self.iK, self.jK)), shape=(self.ndof, self.ndof)).tocsc()
        Kf = K[self.free][:, self.free]
        U = np.zeros_like(self.F)
        # Symmetric positive definite: no pivoting, the ordering of K + K^T.
        lu = spla.splu(Kf.tocsc(), permc_spec="MMD_AT_PLUS_A", diag_pivot_thresh=0.0,
                       options={"SymmetricMode": True})
        U[self.free] = lu.solve(self.F[self.free])
        return U

    def filter_matrix(self, rmin):
        """Weights max(0, rmin - distance) between shells, distance in shell sizes."""
        nx, ny = self.nx, self.ny
        h = min(self.a, self.b)
        sx, sz = self.a / h, self.b / h
        reach_x, reach_z = int(math.ceil(rmin / sx)), int(math.ceil(rmin / sz))
        rows, cols = np.divmod(np.arange(self.nel), nx)
        I, J, W = [], [], []
        for dz in range(-reach_z, reach_z + 1):
            for dx in range(-reach_x, reach_x + 1):
                w = rmin - math.hypot(dx * sx, dz * sz)
                if w <= 0:
                    continue
                r2, c2 = rows + dz, cols + dx
                ok = (r2 >= 0) & (r2 < ny) & (c2 >= 0) & (c2 < nx)
                I.append(np.arange(self.nel)[ok])
                J.append((r2 * nx + c2)[ok])
                W.append(np.full(ok.sum(), w))
        H = sp.coo_matrix((np.concatenate(W), (np.concatenate(I), np.concatenate(J))),
                          shape=(self.nel, self.nel)).tocsr()
        return H, np.asarray(H.sum(axis=1)).ravel()


def optimize(m, target, rmin, kind, max_iter):
    """Densities after the SIMP iterations; `target` design shells' worth of
    material. `kind`: "sensitivity" filters the sensitivities, "density" the
    densities, "projection" the densities and then pushes them towards 0 or
    1 (a Heaviside step whose sharpness doubles every 40 iterations or when
    the design settles, up to 32), so that less is lost in the threshold."""
    design = m.role == 0
    # Support and load shells stay alive in the tool's runs: here they are
    # solid too, and count in the material like the other design shells.
    kept = np.zeros(m.nel, dtype=bool)
    kept[[s - 1 for s in m.kept]] = True
    kept &= design
    solid = (m.role == 1) | kept
    free = design & ~kept
    H, Hs = m.filter_matrix(rmin)
    x = np.where(solid, 1.0, 0.0)
    x[free] = max(0.0, target - kept.sum()) / max(1, free.sum())
    beta = 1.0 if kind == "projection" else 0.0

    def physical(v):
        """The densities the analysis sees, and their derivative by the filtered ones."""
        if kind == "sensitivity":
            p, d = v.copy(), np.ones_like(v)
        else:
            t = (H @ v) / Hs
            if kind == "projection":
                p = 1 - np.exp(-beta * t) + t * math.exp(-beta)
                d = beta * np.exp(-beta * t) + math.exp(-beta)
            else:
                p, d = t, np.ones_like(v)
        p[solid], p[m.role == 2] = 1.0, 0.0
        return p, d

    phys, dphys = physical(x)
    iterations, stage = 0, 0
    for it in range(max_iter):
        iterations, stage = it + 1, stage + 1
        stiffness = m.emin + phys ** PENALTY * (1 - m.emin)
        U = m.solve(stiffness)
        Ue = U[m.edof]  # nel x 8 x cases
        ce = np.einsum("eik,ij,ejk->ek", Ue, m.KE, Ue) @ m.weights
        dc = -PENALTY * phys ** (PENALTY - 1) * (1 - m.emin) * ce
        dv = np.ones(m.nel)
        if kind == "sensitivity":
            dc = (H @ (x * dc)) / Hs / np.maximum(1e-3, x)
        else:
            dc = H @ (dc * dphys / Hs)
            dv = H @ (dv * dphys / Hs)
        # The multiplier's bisection works on sensitivities of order one.
        dc = np.minimum(dc / np.abs(dc).max(), -1e-30)
        dv = np.maximum(dv, 1e-30)
        l1, l2 = 0.0, 1e9
        while (l2 - l1) / (l1 + l2) > 1e-4:
            mid = (l1 + l2) / 2
            step = x * np.sqrt(-dc / dv / mid)
            new = np.clip(step, np.maximum(0.0, x - MOVE), np.minimum(1.0, x + MOVE))
            new[solid], new[m.role == 2] = 1.0, 0.0
            newphys, newd = physical(new)
            if newphys[design].sum() > target:
                l1 = mid
            else:
                l2 = mid
        change = np.abs(new - x).max()
        x, phys, dphys = new, newphys, newd
        if kind == "projection" and beta < 32 and (stage >= 40 or change < 0.01):
            beta, stage = 2 * beta, 0
            phys, dphys = physical(x)
            continue
        if change < 0.01:
            break
    return phys, iterations


def threshold(m, phys, target):
    """Alive flags: solid, support and load shells, then the densest designable ones."""
    alive = m.role == 1
    kept = np.zeros(m.nel, dtype=bool)
    for s in m.kept:
        if m.role[s - 1] == 0:
            kept[s - 1] = True
    alive = alive | kept
    left = target - int(kept.sum())
    order = np.lexsort((np.arange(m.nel), -phys))  # densest first, lower label on ties
    candidates = [e for e in order if m.role[e] == 0 and not kept[e]]
    for e in candidates[:max(0, left)]:
        alive[e] = True
    return alive


def corner_contacts(m, alive):
    """Corners where two alive shells meet diagonally and the other two are void."""
    a = alive.reshape(m.ny, m.nx)
    d, e = a[:-1, :-1], a[1:, 1:]
    f, g = a[:-1, 1:], a[1:, :-1]
    return int(((d & e & ~f & ~g) | (f & g & ~d & ~e)).sum())


def write_design(path, alive, phys):
    with open(path, "w") as f:
        f.write("label,alive,density\n")
        for e in range(len(alive)):
            f.write(f"{e + 1},{int(alive[e])},{phys[e]:.6f}\n")


def judge(batch, problem, design):
    out = tool([batch, "compliance", "--problem", problem, "--design", design])
    for line in out.splitlines():
        if line.startswith("Compliance: "):
            return float(line.split()[1])
    raise RuntimeError("no compliance in: " + out)


def load_cache(path):
    try:
        with open(path) as f:
            return json.load(f)
    except (OSError, ValueError):
        return {}


def save_cache(path, cache):
    # Several references may run at once: each merges its results into the
    # file under a lock and replaces it whole.
    folder = os.path.dirname(os.path.abspath(path))
    with open(os.path.abspath(path) + ".lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        merged = load_cache(path)
        merged.update(cache)
        fd, tmp = tempfile.mkstemp(dir=folder, prefix=".cache-")
        with os.fdopen(fd, "w") as f:
            json.dump(merged, f, indent=1, sort_keys=True)
            f.write("\n")
        os.chmod(tmp, 0o644)
        os.replace(tmp, path)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--batch", required=True, help="the esoplate-batch program")
    ap.add_argument("--problem", required=True)
    ap.add_argument("--fraction", type=float, required=True, help="alive fraction of the design shells")
    ap.add_argument("--shells", type=int, default=0,
                    help="aim at this many design shells instead of the fraction's count (the tool's own "
                         "target when it differs, as on a symmetric problem)")
    ap.add_argument("--filter", choices=["all", "density", "sensitivity", "projection"], default="all")
    ap.add_argument("--rmin", type=float, default=1.5, help="filter radius in shell sizes")
    ap.add_argument("--max-iter", type=int, default=300)
    ap.add_argument("--cache", help="file of earlier results (JSON)")
    ap.add_argument("--design", help="write the best thresholded design here (shells.csv)")
    args = ap.parse_args()

    text, p = read_problem(args.batch, args.problem)
    m = Model(p)
    nd = int((m.role == 0).sum())
    target = args.shells if args.shells > 0 else int(math.floor(args.fraction * nd + 1e-9))
    filters = ["density", "sensitivity", "projection"] if args.filter == "all" else [args.filter]
    cache = load_cache(args.cache) if args.cache else {}
    fresh = {}
    best = None
    with tempfile.TemporaryDirectory() as work:
        def run(name, key):
            phys, iterations = optimize(m, target, args.rmin, name, args.max_iter)
            alive = threshold(m, phys, target)
            design = os.path.join(work, name + ".csv")
            write_design(design, alive, phys)
            result = {"compliance": judge(args.batch, args.problem, design), "iterations": iterations,
                      "alive": int(alive.sum()), "corners": corner_contacts(m, alive),
                      "problem": os.path.basename(args.problem), "fraction": args.fraction, "filter": name}
            fresh[key] = result
            return result, design

        keys = {name: hashlib.sha256(
            f"{VERSION}|{name}|{args.rmin}|{args.max_iter}|{target}|{text}".encode()).hexdigest()[:24]
            for name in filters}
        for name in filters:
            hit = cache.get(keys[name])
            if hit and not args.design:
                result = hit
            else:
                result, design = run(name, keys[name])
                if args.design and (best is None or result["compliance"] < best[1]["compliance"]):
                    os.replace(design, os.path.join(work, "best.csv"))
            if best is None or result["compliance"] < best[1]["compliance"]:
                best = (name, result)
        if "corners" not in best[1]:
            # Cached before the corner count was kept: the best variant once more.
            best = (best[0], run(best[0], keys[best[0]])[0])
        if args.design:
            os.replace(os.path.join(work, "best.csv"), args.design)
    if args.cache and fresh:
        save_cache(args.cache, fresh)
    name, r = best
    print(f"reference {r['compliance']:.10g} filter {name} iterations {r['iterations']} alive {r['alive']} "
          f"corners {r['corners']}")


if __name__ == "__main__":
    sys.exit(main())
