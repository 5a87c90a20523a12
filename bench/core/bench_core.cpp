// Writing the script, and reading the results plus the rejection pass, for
// the default plate and a hundred times as many shells.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "analysis/result_reader.h"
#include "analysis/script_writer.h"
#include "commands/commands.h"
#include "model/grid.h"
#include "optimization/rejection.h"

namespace fs = std::filesystem;

namespace {

// Both benchmarks build a plate through the same command code and hand its grid to the analysis
// library, each inside its own scratch folder that is also the working directory. One times only
// the script writing; the other first writes made-up result files, then times building the shells,
// reading the stresses and rejecting. The folder object has to come first in a benchmark, since
// the result files are opened by bare name and land in the working directory.
struct Scratch {
  // Taken before the constructor body changes directory, so the destructor can go back before it
  // deletes the folder.
  fs::path previous = fs::current_path();
  fs::path path;
  Scratch() {
    std::string tmpl = (fs::temp_directory_path() / "esoplate-bench-XXXXXX").string();
    path = mkdtemp(tmpl.data());
    fs::current_path(path);
  }
  ~Scratch() {
    fs::current_path(previous);
    fs::remove_all(path);
  }
};

// The default plate's points scaled to an nx x ny mesh, built as the commands build it.
model::Grid BuildPlate(int nx, int ny) {
  commands::Fields f;
  f.Nx = std::to_string(nx);
  f.Ny = std::to_string(ny);
  f.Supports = {"1", "2", std::to_string(nx), std::to_string(nx - 1)};
  f.Loads = {std::to_string(nx * ny), std::to_string(nx * ny - 1), "0", "0"};
  commands::Plate plate;
  commands::BuildPlate(plate, f);
  return std::move(plate.Grid);
}

// Result files shaped as the analysis program writes them.
void WriteResults(int shells) {
  for (int k = 0; k < analysis::ResultFileCount(shells); ++k) {
    std::string line = "1";
    // File k holds shells 100k + 1 to 100k + 100, cut off at the last shell: k = 31 covers 3101 to
    // 3200. Each shell adds four groups of eight values after the leading 1.
    for (int e = 100 * k + 1; e <= std::min(shells, 100 * k + 100); ++e)
      for (int p = 0; p < 4; ++p)
        line += " " + std::to_string(-1234.56 + e % 977) + " 692.82 -2608.29 2.27374e-13 -9.09495e-13 1.81899e-12 0 0";
    std::FILE* f = std::fopen(analysis::ResultFileName(k).c_str(), "w");
    std::fputs((line + "\n").c_str(), f);
    std::fclose(f);
  }
}

void BM_WriteModelScript(benchmark::State& state) {
  Scratch dir;
  const model::Grid g = BuildPlate(int(state.range(0)), int(state.range(1)));
  analysis::LineList script;
  for (auto _ : state) analysis::WriteModelScript(g, analysis::UX, script, dir.path.string());
  state.counters["shells"] = g.ShellCount;
  // Shells times iterations over time, inverted, gives seconds per shell: 3,200 shells in 3.2 ms
  // come out as 1e-6.
  state.counters["us/shell"] = benchmark::Counter(
      double(g.ShellCount), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ReadStressesAndReject(benchmark::State& state) {
  Scratch dir;
  model::Grid g = BuildPlate(int(state.range(0)), int(state.range(1)));
  WriteResults(g.ShellCount);
  for (auto _ : state) {
    // The same grid serves every iteration, so its shells are built anew before each read; that
    // cost is part of the measured time.
    model::BuildShells(g);
    analysis::ReadStresses(g, dir.path.string());
    benchmark::DoNotOptimize(optimization::RejectShells(g, optimization::FindStressRange(g), "0.1"));
  }
  state.counters["shells"] = g.ShellCount;
  state.counters["us/shell"] = benchmark::Counter(
      double(g.ShellCount), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_WriteModelScript)->Args({40, 80})->Args({400, 800})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadStressesAndReject)->Args({40, 80})->Args({400, 800})->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
