// What the output benchmarks share: a scratch folder, and a plate with a
// design and results as a run in its middle would have them.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "analysis/analyzer.h"
#include "commands/commands.h"
#include "display/palette.h"
#include "display/view.h"

namespace bench_support {

struct Scratch {
  std::filesystem::path path;
  Scratch() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "esoplate-bench-XXXXXX").string();
    path = mkdtemp(tmpl.data());
  }
  ~Scratch() { std::filesystem::remove_all(path); }
  std::string File(const char* name) const { return (path / name).string(); }
};

/// The plate of these fields, fitted, on the built-in ramp: an arch of
/// `width` (of the plate's size) with holes `waves` times finer than the
/// default plate's, and smooth stresses.
inline commands::Plate MidRunPlate(const commands::Fields& fields, double width, double waves) {
  commands::Plate p;
  commands::BuildPlate(p, fields);
  display::FitView(p.View, p.Grid);
  display::UseRampPalette(p.Palette);
  model::Grid& g = p.Grid;
  double largest = 0;
  for (int e = 1; e <= g.ShellCount; ++e) {
    model::TShell& s = g.Shells[size_t(e)];
    const double x = (e - 1) % g.Nx / double(g.Nx), z = (e - 1) / g.Nx / double(g.Ny);
    const double arch = std::abs(std::hypot(x - 0.5, z) - 0.75);
    s.Alive = arch < width && std::sin(20 * waves * x) * std::sin(15 * waves * z) < 0.6;
    s.Mises = 1000 * (1.2 + std::sin(7 * x + 3 * z)) * (s.Alive ? 1 : 1e-3);
    largest = std::max(largest, s.Mises);
  }
  for (int e = 1; e <= g.ShellCount; ++e) g.Shells[size_t(e)].Ratio = g.Shells[size_t(e)].Mises / largest;
  p.MisesMax = largest;
  return p;
}

/// Displacements as the analysis in this process gives them (6 a node,
/// from node 1), smooth enough to look like some.
inline analysis::Response SampleResponse(const model::Grid& grid) {
  analysis::Response response;
  response.Displacements.resize(6 * (size_t(grid.NodeCount) + 1));
  for (size_t i = 6; i < response.Displacements.size(); ++i) response.Displacements[i] = 1e-3 * double(i % 977);
  return response;
}

}  // namespace bench_support
