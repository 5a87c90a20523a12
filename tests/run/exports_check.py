#!/usr/bin/env python3
"""Runs a small optimization with the analysis program and reads what it
published with the programs engineers use: the ParaView series with VTK's
XML readers, the outlines with ezdxf.
Usage: exports_check.py BIN_FOLDER. Exits 77 (skipped) without VTK or ezdxf."""
import csv
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

try:
    import ezdxf
    from vtkmodules.vtkIOXML import vtkXMLUnstructuredGridReader
except ImportError as e:
    print(f"{e}; install python3-vtk9 and python3-ezdxf. Skipped")
    sys.exit(77)

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def shoelace(points):
    return 0.5 * sum(x0 * y1 - x1 * y0 for (x0, y0), (x1, y1) in zip(points, points[1:] + points[:1]))


def outline_area(path):
    """Area the closed polylines enclose: outer boundaries minus holes."""
    doc = ezdxf.readfile(path)
    auditor = doc.audit()
    check(not auditor.has_errors, f"{path}: audit errors {[str(e) for e in auditor.errors]}")
    total, loops = 0.0, 0
    for polyline in doc.modelspace().query("POLYLINE"):
        loops += 1
        check(polyline.is_closed, f"{path}: an open polyline")
        points = [(v.dxf.location.x, v.dxf.location.y) for v in polyline.vertices]
        area = shoelace(points)
        layer = polyline.dxf.layer
        check((layer == "OUTLINE") == (area > 0), f"{path}: a loop of area {area} on layer {layer}")
        total += area
    check(loops > 0, f"{path}: no polylines")
    return total


bin_folder = os.path.abspath(sys.argv[1])
with tempfile.TemporaryDirectory() as folder:
    nx, ny = 16, 24
    result = subprocess.run(
        [f"{bin_folder}/esoplate-batch", "optimize", "--nx", str(nx), "--ny", str(ny),
         "--supports", f"1,2,{nx - 1},{nx}", "--loads", f"{nx * ny - nx // 2}",
         "--direction", "UZ", "--rr", "0.02", "--er", "0.02", "--target-fraction", "0.55", "--out", "run"],
        cwd=folder, capture_output=True, text=True)
    check(result.returncode == 0, f"optimize failed: {result.stderr}")
    run = f"{folder}/run"
    with open(f"{run}/history.csv") as f:
        history = list(csv.DictReader(f))
    with open(f"{run}/shells.csv") as f:
        shells = list(csv.DictReader(f))
    check(len(shells) == nx * ny, f"{len(shells)} rows in shells.csv")
    check(len(history) > 3, f"only {len(history)} cycles")

    # The collection lists every published cycle, in order, by its number.
    datasets = ET.parse(f"{run}/history.pvd").getroot().findall("./Collection/DataSet")
    steps = [int(d.get("timestep")) for d in datasets]
    check(steps == [int(r["cycle"]) for r in history], f"pvd time steps {steps}")
    reader = vtkXMLUnstructuredGridReader()
    for k, d in enumerate(datasets):
        reader.SetFileName(f"{run}/{d.get('file')}")
        reader.Update()
        grid = reader.GetOutput()
        check(grid.GetNumberOfCells() == nx * ny, f"{d.get('file')}: {grid.GetNumberOfCells()} cells")
        check(grid.GetNumberOfPoints() == (nx + 1) * (ny + 1), f"{d.get('file')}: points")
        alive = grid.GetCellData().GetArray("alive")
        count = sum(int(alive.GetValue(i)) for i in range(alive.GetNumberOfTuples()))
        row = history[steps.index(int(d.get("timestep")))]
        check(count == int(row["alive"]), f"{d.get('file')}: {count} alive, history says {row['alive']}")
        # The method (beso, the default) ranked every cycle it went on from
        # by its sensitivities: strain energies, filtered, none negative.
        if k + 1 < len(datasets):
            sens = grid.GetCellData().GetArray("sensitivity")
            check(sens is not None and sens.GetNumberOfTuples() == nx * ny, f"{d.get('file')}: no sensitivity")
            if sens is not None:
                values = [sens.GetValue(i) for i in range(sens.GetNumberOfTuples())]
                check(min(values) >= 0 and max(values) > 0, f"{d.get('file')}: sensitivity {min(values)} .. {max(values)}")
    # The analysis in this process gives displacements: zero where the plate
    # is fixed (node 1 is a corner of support shell 1), not zero elsewhere.
    u = grid.GetPointData().GetArray("displacement")
    check(u is not None and u.GetNumberOfComponents() == 3, "no displacement point data")
    if u is not None:
        check(u.GetTuple3(0) == (0.0, 0.0, 0.0), f"node 1 moves: {u.GetTuple3(0)}")
        check(max(abs(c) for i in range(u.GetNumberOfTuples()) for c in u.GetTuple3(i)) > 0, "nothing moves")
    # The last file holds the same numbers as shells.csv.
    cd = grid.GetCellData()
    for i, s in enumerate(shells):
        check(int(cd.GetArray("alive").GetValue(i)) == int(s["alive"]), f"alive of shell {i + 1}")
        for field, column in (("von_mises", "mises"), ("ratio", "ratio")):
            got, want = cd.GetArray(field).GetValue(i), float(s[column])
            check(abs(got - want) <= 1e-9 * max(1.0, abs(want)), f"{field} of shell {i + 1}: {got} != {want}")
        check(int(cd.GetArray("section").GetValue(i)) == (701 if s["alive"] == "1" else 702), f"section {i + 1}")

    alive_area = sum(int(s["alive"]) for s in shells) * 100.0 * 100.0
    stepped = outline_area(f"{run}/outline-stepped.dxf")
    check(abs(stepped - alive_area) <= 1e-6 * alive_area, f"stepped area {stepped} != {alive_area}")
    smooth = outline_area(f"{run}/outline.dxf")
    check(abs(smooth - alive_area) <= 0.02 * alive_area, f"smoothed area {smooth} vs {alive_area}")
    last_line = result.stdout.strip().splitlines()[-1] if result.stdout.strip() else ""
    check("The outline has" in last_line, f"last line: {last_line}")
    print(f"{len(history)} cycles; alive area {alive_area:.0f}, stepped {stepped:.0f}, smoothed {smooth:.0f}")

for message in failures[:20]:
    print(message)
print(f"{len(failures)} failures" if failures else "series and outlines read back")
sys.exit(1 if failures else 0)
