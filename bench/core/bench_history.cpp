// history.png is redrawn and written after every cycle of a run, so its cost
// is paid once per cycle: the plot of N rows drawn and saved whole.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/files.h"
#include "display/export.h"

namespace {

void BM_HistoryPlotSaved(benchmark::State& state) {
  display::HistoryCurves rows;
  const size_t n = size_t(state.range(0));
  for (size_t i = 0; i < n; ++i) {
    rows.Cycles.push_back(int(i));
    rows.Fractions.push_back(1 - 0.5 * double(i) / double(n));
    rows.MaxStresses.push_back(1e4 * (1 + 0.3 * std::sin(double(i))));
    rows.Compliances.push_back(2e5 * (1 + double(i) / double(n)));
  }
  const std::string path = (std::filesystem::temp_directory_path() / "esoplate-bench-history.png").string();
  for (auto _ : state) display::SavePngAtomically(display::PlotHistory(rows), path);
  std::filesystem::remove(path);
}

}  // namespace

BENCHMARK(BM_HistoryPlotSaved)->Arg(10)->Arg(150)->Arg(1000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  // The plot draws text, which needs a GUI application object.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
