// Writes one small plate's .vtu in both encodings, with a sensitivity and
// displacements, and the values every cell and point must read back as:
// the input of vtk_read_check.py, which reads the files with VTK itself.
#include <charconv>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "display/vtk_export.h"
#include "model/grid.h"

namespace {

std::string Num(double v) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, end);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: esoplate_vtk_sample FOLDER\n";
    return 2;
  }
  const std::string dir = argv[1];
  // Not square, so swapped rows and columns would show.
  model::Grid grid;
  grid.Nx = 5;
  grid.Ny = 3;
  model::BuildNodes(grid);
  model::BuildShells(grid);
  std::vector<double> sensitivity(size_t(grid.ShellCount) + 1, 0.0);
  for (int e = 1; e <= grid.ShellCount; ++e) {
    model::TShell& s = grid.Shells[size_t(e)];
    s.Alive = e % 3 != 0;
    s.Mises = 1000.0 / e + 0.1;  // values without a short decimal form
    s.Ratio = s.Mises / 1000.1;
    sensitivity[size_t(e)] = -e / 7.0;
  }
  std::vector<double> u(6 * (size_t(grid.NodeCount) + 1), 0.0);
  for (int k = 1; k <= grid.NodeCount; ++k)
    for (int c = 0; c < 6; ++c) u[6 * size_t(k) + size_t(c)] = k / 3.0 + c * 1e-7;
  display::VtkFields fields;
  fields.Cycle = 7;
  fields.Sensitivity = sensitivity;
  fields.Displacements = u;

  std::ofstream(dir + "/sample-ascii.vtu", std::ios::binary)
      << display::VtuDocument(grid, fields, display::VtkEncoding::Ascii);
  std::ofstream(dir + "/sample-raw.vtu", std::ios::binary)
      << display::VtuDocument(grid, fields, display::VtkEncoding::AppendedRaw);

  std::ofstream cells(dir + "/cells.csv");
  cells << "label,alive,von_mises,ratio,section,sensitivity,n1,n2,n3,n4\n";
  for (int e = 1; e <= grid.ShellCount; ++e) {
    const model::TShell& s = grid.Shells[size_t(e)];
    cells << e << ',' << (s.Alive ? 1 : 0) << ',' << Num(s.Mises) << ',' << Num(s.Ratio) << ','
          << (s.Alive ? 701 : 702) << ',' << Num(sensitivity[size_t(e)]) << ',' << s.N1 << ',' << s.N2 << ','
          << s.N3 << ',' << s.N4 << '\n';
  }
  std::ofstream points(dir + "/points.csv");
  points << "node,x,z,ux,uy,uz\n";
  for (int k = 1; k <= grid.NodeCount; ++k) {
    points << k << ',' << Num(grid.Nodes[size_t(k)].X) << ',' << Num(grid.Nodes[size_t(k)].Z);
    for (int c = 0; c < 3; ++c) points << ',' << Num(u[6 * size_t(k) + size_t(c)]);
    points << '\n';
  }
  return 0;
}
