#!/usr/bin/env python3
"""Reads the sample .vtu files with VTK's own XML reader and compares every
cell and point value with what the writer was given.
Usage: vtk_read_check.py SAMPLE_PROGRAM. Exits 77 (skipped) without VTK."""
import csv
import subprocess
import sys
import tempfile

try:
    from vtkmodules.vtkIOXML import vtkXMLUnstructuredGridReader
except ImportError:
    print("python3-vtk9 is not installed; skipped")
    sys.exit(77)

VTK_QUAD = 9
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def read(path):
    reader = vtkXMLUnstructuredGridReader()
    reader.SetFileName(path)
    reader.Update()
    check(reader.GetErrorCode() == 0, f"{path}: reader error {reader.GetErrorCode()}")
    return reader.GetOutput()


with tempfile.TemporaryDirectory() as folder:
    subprocess.run([sys.argv[1], folder], check=True)
    with open(f"{folder}/cells.csv") as f:
        cells = list(csv.DictReader(f))
    with open(f"{folder}/points.csv") as f:
        points = list(csv.DictReader(f))

    for name in ("sample-ascii.vtu", "sample-raw.vtu"):
        grid = read(f"{folder}/{name}")
        check(grid.GetNumberOfCells() == len(cells), f"{name}: {grid.GetNumberOfCells()} cells")
        check(grid.GetNumberOfPoints() == len(points), f"{name}: {grid.GetNumberOfPoints()} points")
        time = grid.GetFieldData().GetArray("TimeValue")
        check(time is not None and time.GetValue(0) == 7, f"{name}: TimeValue")
        cd, pd = grid.GetCellData(), grid.GetPointData()
        for field in ("label", "alive", "von_mises", "ratio", "section", "sensitivity"):
            array = cd.GetArray(field)
            check(array is not None, f"{name}: no cell array {field}")
            if array is None:
                continue
            for i, row in enumerate(cells):
                want = float(row[field])
                got = array.GetValue(i)
                check(got == want, f"{name}: {field} of cell {i}: {got} != {want}")
        for i, row in enumerate(points):
            x, y, z = grid.GetPoint(i)
            check((x, y, z) == (float(row["x"]), 0.0, float(row["z"])), f"{name}: point {i} at {(x, y, z)}")
        for field, names in (("displacement", ("ux", "uy", "uz")),):
            array = pd.GetArray(field)
            check(array is not None and array.GetNumberOfComponents() == 3, f"{name}: point array {field}")
            if array is None:
                continue
            for i, row in enumerate(points):
                got = array.GetTuple3(i)
                want = tuple(float(row[n]) for n in names)
                check(got == want, f"{name}: {field} of point {i}: {got} != {want}")
        check(pd.GetVectors() is not None and pd.GetVectors().GetName() == "displacement",
              f"{name}: displacement is not the active vector")
        for i, row in enumerate(cells):
            cell = grid.GetCell(i)
            check(cell.GetCellType() == VTK_QUAD, f"{name}: cell {i} type {cell.GetCellType()}")
            ids = [cell.GetPointId(k) for k in range(4)]
            # Counter-clockwise in the X-Z plane: N1, N2, N4, N3.
            want = [int(row[n]) - 1 for n in ("n1", "n2", "n4", "n3")]
            check(ids == want, f"{name}: cell {i} corners {ids} != {want}")

for message in failures[:20]:
    print(message)
print(f"{len(failures)} failures" if failures else "both encodings read back exactly")
sys.exit(1 if failures else 0)
