// What publishing costs per cycle on a 400 x 800 plate (320,000 shells),
// against the cycle it rides on (an analysis there takes seconds): the
// ParaView file, the cycle picture with its scale, shells.csv and
// layout.svg, and one whole Publisher::Cycle; and, once per run, the
// outlines. The design is an arch with holes, the stresses vary smoothly.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>

#include "base/files.h"
#include "commands/commands.h"
#include "display/export.h"
#include "display/legend.h"
#include "display/outline.h"
#include "display/vtk_export.h"
#include "optimization/connectivity.h"
#include "run/publish.h"
#include "support/mid_run_plate.h"

namespace fs = std::filesystem;

namespace {

using bench_support::Scratch;

// A 400 x 800 plate with a design and results as a run in its middle would have them.
commands::Plate& Plate() {
  static commands::Plate plate = [] {
    commands::Fields f;
    f.Nx = "400";
    f.Ny = "800";
    f.Supports = {"1", "2", "400", "399"};
    f.Loads = {"320000", "319999", "0", "0"};
    return bench_support::MidRunPlate(f, 0.18, 2);
  }();
  return plate;
}

void BM_ParaViewFile(benchmark::State& state) {
  Scratch dir;
  const model::Grid& g = Plate().Grid;
  std::vector<double> u(6 * (size_t(g.NodeCount) + 1), 0.0), sensitivity;
  for (size_t i = 0; i < u.size(); ++i) u[i] = 1e-3 * double(i % 977);
  if (state.range(0)) {
    sensitivity.assign(size_t(g.ShellCount) + 1, 0.0);
    for (int e = 1; e <= g.ShellCount; ++e) sensitivity[size_t(e)] = g.Shells[size_t(e)].Mises * 1e-3;
  }
  display::VtkFields fields;
  fields.Cycle = 12;
  if (state.range(0)) {
    fields.Displacements = u;
    fields.Sensitivity = sensitivity;
  }
  for (auto _ : state) display::SaveVtu(dir.File("cycle-012.vtu"), g, fields);
  state.counters["MB"] = double(fs::file_size(dir.File("cycle-012.vtu"))) / 1e6;
}
BENCHMARK(BM_ParaViewFile)->Arg(0)->Arg(1)->ArgName("with_u_and_sensitivity")->Unit(benchmark::kMillisecond);

void BM_CyclePicture(benchmark::State& state) {
  Scratch dir;
  commands::Plate& p = Plate();
  for (auto _ : state) {
    display::ClearView(p.View);
    display::DrawStressContour(p.View, p.Grid, p.Palette, p.MisesMax);
    display::SavePngAtomically(display::AnnotatedPicture(p.View.Surface, p.Palette, p.MisesMax,
                                                         {"Cycle 12", "RR 0.05", "48.0 % alive"}),
                               dir.File("cycle-012.png"));
  }
}
BENCHMARK(BM_CyclePicture)->Unit(benchmark::kMillisecond);

// The parts of the picture: the contour on the surface, then the margin and the file.
void BM_Contour(benchmark::State& state) { bench_support::Contour(state, Plate()); }
BENCHMARK(BM_Contour)->Unit(benchmark::kMillisecond);

void BM_ScaleAndPng(benchmark::State& state) {
  Scratch dir;
  commands::Plate& p = Plate();
  display::ClearView(p.View);
  display::DrawStressContour(p.View, p.Grid, p.Palette, p.MisesMax);
  for (auto _ : state)
    display::SavePngAtomically(display::AnnotatedPicture(p.View.Surface, p.Palette, p.MisesMax,
                                                         {"Cycle 12", "RR 0.05", "48.0 % alive"}),
                               dir.File("cycle-012.png"));
}
BENCHMARK(BM_ScaleAndPng)->Unit(benchmark::kMillisecond);

void BM_ShellsCsv(benchmark::State& state) { bench_support::ShellsCsv(state, Plate().Grid); }
BENCHMARK(BM_ShellsCsv)->Unit(benchmark::kMillisecond);

void BM_LayoutSvg(benchmark::State& state) {
  Scratch dir;
  for (auto _ : state) esoplate::SaveTextAtomically(display::LayoutSvg(Plate().Grid), dir.File("layout.svg"));
}
BENCHMARK(BM_LayoutSvg)->Unit(benchmark::kMillisecond);

const analysis::Response& Response() {
  static const analysis::Response r = bench_support::SampleResponse(Plate().Grid);
  return r;
}

void BM_PublishCycle(benchmark::State& state) {
  Scratch dir;
  std::ostringstream progress;
  run::Publisher publisher(dir.path.string(), Plate(), progress, run::Pictures(state.range(0)),
                           run::ParaViewSeries(state.range(1)));
  run::HistoryRow row;
  row.Alive = 150000;
  row.Fraction = 150000.0 / 320000;
  std::vector<double> sensitivity;
  if (state.range(2)) {
    sensitivity.assign(size_t(Plate().Grid.ShellCount) + 1, 0.0);
    for (size_t e = 1; e < sensitivity.size(); ++e) sensitivity[e] = 1e-3 * double(e % 977);
  }
  for (auto _ : state) {
    ++row.Cycle;
    publisher.Cycle(row, &Response());
    // A method with sensitivities (beso) adds them to the cycle's file.
    if (state.range(2)) publisher.Sensitivity(sensitivity);
  }
}
// Everything a cycle publishes (the analysis files are written when the run
// ends): pictures every (0) or last (1, the default above 100,000 shells),
// the series every (0) or none (2), with a method's sensitivities (1) or not.
BENCHMARK(BM_PublishCycle)
    ->Args({int(run::Pictures::Every), int(run::ParaViewSeries::Every), 0})
    ->Args({int(run::Pictures::Last), int(run::ParaViewSeries::Every), 0})
    ->Args({int(run::Pictures::Last), int(run::ParaViewSeries::Every), 1})
    ->Args({int(run::Pictures::Last), int(run::ParaViewSeries::None), 0})
    ->ArgNames({"pictures", "paraview", "sensitivity"})
    ->Unit(benchmark::kMillisecond);

void BM_Outlines(benchmark::State& state) {
  Scratch dir;
  const model::Grid& g = Plate().Grid;
  std::vector<char> alive(size_t(g.ShellCount) + 1, 0);
  for (int e = 1; e <= g.ShellCount; ++e) alive[size_t(e)] = g.Shells[size_t(e)].Alive;
  for (auto _ : state) {
    const display::Outline smooth = display::SmoothOutline(g, alive);
    const display::Outline stepped = display::SteppedOutline(g, alive);
    esoplate::SaveTextAtomically(display::OutlineDxf(smooth), dir.File("outline.dxf"));
    esoplate::SaveTextAtomically(display::OutlineSvg(smooth, 40000, 80000, "smooth"), dir.File("outline.svg"));
    esoplate::SaveTextAtomically(display::OutlineDxf(stepped), dir.File("outline-stepped.dxf"));
    esoplate::SaveTextAtomically(display::OutlineSvg(stepped, 40000, 80000, "stepped"),
                                 dir.File("outline-stepped.svg"));
    benchmark::DoNotOptimize(optimization::Inspect(g, alive).Islands);
  }
}
BENCHMARK(BM_Outlines)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench_support::Main(argc, argv); }
