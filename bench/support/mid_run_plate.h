// What the output benchmarks share: a scratch folder, a plate with a design
// and results as a run in its middle would have them, the bodies they run
// alike on their own plates, and their main.
#pragma once

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "analysis/analyzer.h"
#include "base/files.h"
#include "commands/commands.h"
#include "display/palette.h"
#include "display/view.h"
#include "run/publish.h"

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

/// The contour drawn on the plate's cleared surface.
inline void Contour(benchmark::State& state, commands::Plate& p) {
  for (auto _ : state) {
    display::ClearView(p.View);
    display::DrawStressContour(p.View, p.Grid, p.Palette, p.MisesMax);
  }
}

/// shells.csv formatted and saved.
inline void ShellsCsv(benchmark::State& state, const model::Grid& grid) {
  Scratch dir;
  for (auto _ : state) esoplate::SaveTextAtomically(run::ShellsCsv(grid), dir.File("shells.csv"));
}

/// Runs the benchmarks with a GUI application for the pictures' fonts.
inline int Main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench_support
