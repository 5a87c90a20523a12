// What the loop's own work costs per cycle on the default plate (40 x 80,
// 3,200 shells), where an analysis takes a few milliseconds: the contour
// picture in its parts, the cycle's text files, the ParaView file, and one
// whole Publisher::Cycle with and without pictures.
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
#include "display/palette.h"
#include "display/view.h"
#include "display/vtk_export.h"
#include "run/publish.h"
#include "support/mid_run_plate.h"

namespace fs = std::filesystem;

namespace {

using bench_support::Scratch;

// The default plate half way through a run: an arch with holes, smooth stresses.
commands::Plate& Plate() {
  static commands::Plate plate = bench_support::MidRunPlate(commands::Fields{}, 0.3, 1);
  return plate;
}

const std::vector<std::string> Caption = {"Cycle 12", "RR 0.05", "48.0 % alive", "(1536 of 3200 shells)"};

void BM_Contour(benchmark::State& state) { bench_support::Contour(state, Plate()); }
BENCHMARK(BM_Contour)->Unit(benchmark::kMillisecond);

void BM_Scale(benchmark::State& state) {
  commands::Plate& p = Plate();
  for (auto _ : state)
    benchmark::DoNotOptimize(display::AnnotatedPicture(p.View.Surface, p.Palette, p.MisesMax, Caption));
}
BENCHMARK(BM_Scale)->Unit(benchmark::kMillisecond);

void BM_Png(benchmark::State& state) {
  commands::Plate& p = Plate();
  display::ClearView(p.View);
  display::DrawStressContour(p.View, p.Grid, p.Palette, p.MisesMax);
  const QImage picture = display::AnnotatedPicture(p.View.Surface, p.Palette, p.MisesMax, Caption);
  for (auto _ : state) benchmark::DoNotOptimize(display::PngBytes(picture));
  state.counters["kB"] = double(display::PngBytes(picture).size()) / 1e3;
}
BENCHMARK(BM_Png)->Unit(benchmark::kMillisecond);

void BM_ShellsCsv(benchmark::State& state) { bench_support::ShellsCsv(state, Plate().Grid); }
BENCHMARK(BM_ShellsCsv)->Unit(benchmark::kMillisecond);

void BM_LayoutSvg(benchmark::State& state) {
  Scratch dir;
  display::LayoutWriter writer(Plate().Grid);
  for (auto _ : state) {
    if (state.range(0)) esoplate::SaveTextAtomically(writer.Text(Plate().Grid), dir.File("layout.svg"));
    else esoplate::SaveTextAtomically(display::LayoutSvg(Plate().Grid), dir.File("layout.svg"));
  }
}
// Each document on its own (0) or by a run's writer (1).
BENCHMARK(BM_LayoutSvg)->Arg(0)->Arg(1)->ArgName("writer")->Unit(benchmark::kMillisecond);

const analysis::Response& Response() {
  static const analysis::Response r = bench_support::SampleResponse(Plate().Grid);
  return r;
}

void BM_ParaViewFile(benchmark::State& state) {
  Scratch dir;
  display::VtkFields fields;
  fields.Cycle = 12;
  fields.Displacements = Response().Displacements;
  display::VtuWriter writer(Plate().Grid);
  for (auto _ : state) {
    if (state.range(0)) writer.Save(dir.File("cycle-012.vtu"), Plate().Grid, fields);
    else display::SaveVtu(dir.File("cycle-012.vtu"), Plate().Grid, fields);
  }
}
// Each file on its own (0) or by a series writer (1).
BENCHMARK(BM_ParaViewFile)->Arg(0)->Arg(1)->ArgName("writer")->Unit(benchmark::kMillisecond);

// A whole cycle's publishing as the loop calls it, the run's files closed
// at the end of each batch of cycles: pictures every (0) or none (2), the
// series every (0) or none (2).
void BM_PublishCycle(benchmark::State& state) {
  Scratch dir;
  std::ostringstream progress;
  run::Publisher publisher(dir.path.string(), Plate(), progress, run::Pictures(state.range(0)),
                           run::ParaViewSeries(state.range(1)));
  run::HistoryRow row;
  row.Alive = 1536;
  row.Fraction = 0.48;
  row.MaxStress = Plate().MisesMax;
  row.Compliance = 9e6;
  for (auto _ : state) {
    ++row.Cycle;
    row.RR = 0.01 * row.Cycle;
    publisher.Cycle(row, &Response());
  }
}
BENCHMARK(BM_PublishCycle)
    ->Args({int(run::Pictures::Every), int(run::ParaViewSeries::Every)})
    ->Args({int(run::Pictures::None), int(run::ParaViewSeries::Every)})
    ->Args({int(run::Pictures::None), int(run::ParaViewSeries::None)})
    ->ArgNames({"pictures", "paraview"})
    ->Iterations(120)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench_support::Main(argc, argv); }
